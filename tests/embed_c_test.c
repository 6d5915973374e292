/* The embedding header seen from C: a host's first steps, compiled as C and called from the
 * embedding tests. Returns 0 when everything answered as expected, else the number of the step
 * that went wrong. */
#include <stdlib.h>
#include <string.h>

#include "embed.h"

int embed_c_smoke(const char* data_folder);

int embed_c_smoke(const char* data_folder) {
  EmbeddedApp* app = embed_create(data_folder);
  if (app == NULL) return 1;
  if (embed_width() != 480 || embed_height() != 270) return 2;
  embed_button(app, 4, true, false);
  embed_tick(app);
  embed_button(app, 4, false, false);
  embed_text_input(app, "ab");
  embed_tick(app);

  uint32_t* pixels = malloc(sizeof(uint32_t) * 480u * 270u);
  if (pixels == NULL) return 3;
  memset(pixels, 0xAB, sizeof(uint32_t) * 480u * 270u);
  embed_render(app, 0, pixels);
  int drawn = 0;
  for (size_t i = 0; i < 480u * 270u && !drawn; ++i) drawn = pixels[i] != 0xABABABABu;
  free(pixels);
  if (!drawn) return 4;

  char name[32];
  size_t n = embed_get_nickname_text(app, name, sizeof name);
  if (n >= sizeof name || name[n] != '\0') return 5;
  if (embed_sample_rate(app) <= 0.0) return 6;

  MixerHandle* mixer = embed_audio_handle(app);
  embed_free(app);
  float samples[64];
  embed_audio_render(mixer, samples, 64);
  embed_audio_free(mixer);
  embed_free(NULL);
  return 0;
}
