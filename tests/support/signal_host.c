/* A host program of the embedding library for the tests: starts an App in the data folder given as
 * its argument, says "ready" on its standard output, then ticks and draws it at 60 Hz until it is
 * stopped. It installs no signal handler of its own: SIGTERM and SIGINT must end it. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "embed.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  EmbeddedApp* app = embed_create(argv[1]);
  if (app == NULL) return 1;
  uint32_t* pixels = malloc(sizeof(uint32_t) * 480u * 270u);
  if (pixels == NULL) return 1;
  puts("ready");
  fflush(stdout);
  const struct timespec frame = {0, 16666667};
  for (;;) {
    embed_tick(app);
    embed_render(app, 1, pixels);
    nanosleep(&frame, NULL);
  }
}
