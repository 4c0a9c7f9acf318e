// Stands in for the client in the watchdog's end-to-end test: appends its arguments as one line to the file
// named by WATCHDOG_TEST_ARGS_FILE, then sleeps until it is killed (or gives up after a minute, so that a
// failed test leaves nothing running for long).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* argsFile = getenv("WATCHDOG_TEST_ARGS_FILE")) {
    if (FILE* out = fopen(argsFile, "a")) {
      for (int i = 1; i < argc; ++i) fprintf(out, i > 1 ? " %s" : "%s", argv[i]);
      fputs("\n", out);
      fclose(out);
    }
  }
  for (int i = 0; i < 600; ++i) usleep(100000);
  return 0;
}
