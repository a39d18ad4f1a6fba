/* The C floor of the Python bench: the library called from C. Negotiates on COM1, uploads
 * LOCAL as \B.BIN, downloads it into BACK, ends the link, and prints the seconds of the upload
 * and of the download (the negotiation left out).
 *   c_transfer LOCAL BACK */
#include <stdio.h>
#include <time.h>

#include "q417tov32.h"

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int32_t result = 0;
  if (u_nego(NULL, 1, 30, 4, &result) != 0) {
    fprintf(stderr, "u_nego: %d\n", (int)result);
    return 1;
  }
  double t0 = Now();
  const int up = u_upload(NULL, 1, 0, 4, argv[1], "\\B.BIN", &result);
  const double upSeconds = Now() - t0;
  if (up != 0) fprintf(stderr, "u_upload: %d\n", (int)result);
  t0 = Now();
  const int down = u_download(NULL, 1, 0, 4, "\\B.BIN", argv[2], &result);
  const double downSeconds = Now() - t0;
  if (down != 0) fprintf(stderr, "u_download: %d\n", (int)result);
  u_end(NULL, 1, 5, 4, &result);
  printf("%.4f %.4f\n", upSeconds, downSeconds);
  return up == 0 && down == 0 ? 0 : 1;
}
