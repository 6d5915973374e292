/* A small host program of the embedding library, for the end-to-end tests: it creates the App on
 * a data folder, shows the hall of fame, ticks at 60 Hz and writes the canvas (480 x 270 native
 * pixels, 0x00RRGGBB, row-major) to a file every quarter second, replacing it whole.
 * Usage: zuvo_embed_host DATA_FOLDER CANVAS_FILE SECONDS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "embed.h"

/* Writes the pixels to path through a temporary file and a rename. */
static int write_canvas(const char* path, const uint32_t* pixels, size_t count) {
  char tmp[4096];
  if (snprintf(tmp, sizeof tmp, "%s.tmp", path) >= (int)sizeof tmp) return 0;
  FILE* f = fopen(tmp, "wb");
  if (!f) return 0;
  const size_t written = fwrite(pixels, sizeof *pixels, count, f);
  if (fclose(f) != 0 || written != count) return 0;
  return rename(tmp, path) == 0;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DATA_FOLDER CANVAS_FILE SECONDS\n", argv[0]);
    return 2;
  }
  EmbeddedApp* app = embed_create(argv[1]);
  if (!app) return 3;
  embed_show(app, "hall", "none");
  const size_t count = (size_t)embed_width() * embed_height();
  uint32_t* pixels = malloc(count * sizeof *pixels);
  if (!pixels) return 4;
  const long ticks = atol(argv[3]) * 60;
  const struct timespec frame = {0, 16666667};
  for (long t = 1; t <= ticks; ++t) {
    embed_tick(app);
    if (t % 15 == 0) {
      embed_render(app, 1, pixels);
      if (!write_canvas(argv[2], pixels, count)) return 5;
    }
    nanosleep(&frame, NULL);
  }
  free(pixels);
  embed_free(app);
  return 0;
}
