/* A second process for the tests: runs one export on COM1 (or COM<PORT>) and prints its
 * result code.
 *   link_client nego|ver|reset|end VIEWMODE [PORT]   one call, then exit
 *   link_client hold-nego VIEWMODE [PORT]            negotiate, print, then wait to be killed
 *   link_client get VIEWMODE PORT DEVICE LOCAL       negotiate, print, download, print
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "q417tov32.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int32_t view = atoi(argv[2]);
  const int32_t port = argc > 3 ? atoi(argv[3]) : 1;
  int32_t result = 99;
  char version[8];
  const char* cmd = argv[1];
  if (!strcmp(cmd, "nego") || !strcmp(cmd, "hold-nego")) u_nego(NULL, port, view, 4, &result);
  else if (!strcmp(cmd, "ver")) u_ver(NULL, port, view, 4, version, &result);
  else if (!strcmp(cmd, "reset")) u_reset(NULL, port, view, 4, &result);
  else if (!strcmp(cmd, "end")) u_end(NULL, port, view, 4, &result);
  else if (!strcmp(cmd, "get") && argc == 6) {
    u_nego(NULL, port, view, 4, &result);
    printf("%d\n", (int)result);
    fflush(stdout);
    u_download(NULL, port, view, 4, argv[4], argv[5], &result);
  } else return 2;
  printf("%d\n", (int)result);
  fflush(stdout);
  if (!strcmp(cmd, "hold-nego"))
    for (;;) pause();
  return 0;
}
