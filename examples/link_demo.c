/* Opens the link on COM1, reads the version, resets the device and closes the link,
 * printing every result code. Set VANTREL_COM1 to the device's tty. */
#include <stdio.h>

#include "q417tov32.h"

enum { kPort = 1, kViewMode = 5, kBaud19200 = 4 };

int main(void) {
  int32_t result = 0;
  char version[8] = {0};
  int failures = 0;

  u_nego(NULL, kPort, kViewMode, kBaud19200, &result);
  printf("u_nego  -> %d\n", (int)result);
  failures += result != 0;
  if (result == 0) {
    u_ver(NULL, kPort, kViewMode, kBaud19200, version, &result);
    printf("u_ver   -> %d", (int)result);
    if (result == 0) {
      printf("  version %d.%d, bytes", (signed char)version[0], (signed char)version[1]);
      for (int i = 0; i < 8; ++i) printf(" %02X", (unsigned char)version[i]);
    }
    printf("\n");
    failures += result != 0;
    u_reset(NULL, kPort, kViewMode, kBaud19200, &result);
    printf("u_reset -> %d\n", (int)result);
    failures += result != 0;
  }
  u_end(NULL, kPort, kViewMode, kBaud19200, &result);
  printf("u_end   -> %d\n", (int)result);
  failures += result != 0;
  return failures ? 1 : 0;
}
