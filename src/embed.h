/* The cabinet for a host program, without the window shell: C-callable entry points around the
 * App. The host creates an App, ticks it 60 times per second, renders the current screen into a
 * pixel buffer of its own, passes button changes and typed text, reads and sets the nickname,
 * shows a named screen, suspends, and mixes the sound itself when the App found no audio device.
 *
 * Texts are NUL-terminated UTF-8 (invalid bytes read as U+FFFD; a null text is ignored). Texts
 * out go into the caller's buffer of `capacity` bytes: at most capacity - 1 bytes, then a NUL; the
 * result is the number of text bytes written. Pixels are 0x00RRGGBB, row by row from the top,
 * 480*k x 270*k of them for scale k. Audio is mono 32-bit float in [-1, 1] at embed_sample_rate.
 * Button numbers are 0 (left) to 16 (second player's right), as the program's own Button bits.
 *
 * Every call taking an app runs on the host's one App thread; embed_audio_render may run on any
 * thread (typically the host's audio callback). A MixerHandle outlives the App it came from.
 *
 *   EmbeddedApp* app = embed_create("/path/to/data");
 *   every 1/60 s:   embed_tick(app);
 *   on a frame:     embed_render(app, 2, pixels);      // pixels: 960 * 540 uint32_t
 *   at exit:        embed_free(app);
 */
#ifndef ZUVO_EMBED_H
#define ZUVO_EMBED_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ZUVO_EMBED_API __declspec(dllexport)
#else
#define ZUVO_EMBED_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The App behind the host's opaque pointer. */
typedef struct EmbeddedApp EmbeddedApp;
/* One shared reference to the App's mixer, usable after embed_free. */
typedef struct MixerHandle MixerHandle;

/* Creates the data folder (and its parents; a failure is ignored) and an App on it; null for a
 * null folder. */
ZUVO_EMBED_API EmbeddedApp* embed_create(const char* data_folder);
/* Saves the settings and releases the App (stopping its own audio output); null: nothing. */
ZUVO_EMBED_API void embed_free(EmbeddedApp* app);
/* One 1/60 s update with the buttons and text passed since the last one; held buttons stay. */
ZUVO_EMBED_API void embed_tick(EmbeddedApp* app);
/* Draws the current screen into pixels, (480*k) x (270*k) of them, k = scale or 1 for 0. A scale
 * whose picture cannot be addressed draws nothing. */
ZUVO_EMBED_API void embed_render(EmbeddedApp* app, uint32_t scale, uint32_t* pixels);
/* The canvas width, 480. */
ZUVO_EMBED_API uint32_t embed_width(void);
/* The canvas height, 270. */
ZUVO_EMBED_API uint32_t embed_height(void);
/* A button going down (repeat: an auto-repeat of the key) or up; numbers above 16 do nothing. */
ZUVO_EMBED_API void embed_button(EmbeddedApp* app, uint32_t button, bool down, bool repeat);
/* Typed text for the next tick; control characters are dropped. */
ZUVO_EMBED_API void embed_text_input(EmbeddedApp* app, const char* text);
/* While the nickname screen shows and is not submitted: its text becomes the given one, keeping
 * only letters, digits, space . - _ and at most 16 characters. Otherwise nothing. */
ZUVO_EMBED_API void embed_set_nickname_text(EmbeddedApp* app, const char* text);
/* The nickname screen's text while it shows and is not submitted, else the empty text; cut after
 * capacity - 1 bytes, even inside a character. */
ZUVO_EMBED_API size_t embed_get_nickname_text(EmbeddedApp* app, char* out, size_t capacity);
/* Registers a new nickname (opening the nickname screen with it), or with the empty text starts
 * a new identity; nothing when it is the stored nickname. */
ZUVO_EMBED_API void embed_set_nickname(EmbeddedApp* app, const char* nickname);
/* Sum of: 1 game screen, 2 text entry active, 4 title screen, 8 nickname screen not submitted. */
ZUVO_EMBED_API uint32_t embed_nickname_state(EmbeddedApp* app);
/* The nicknames used on this machine, one newline between two; never cut inside a character. */
ZUVO_EMBED_API size_t embed_known_nicknames(EmbeddedApp* app, char* out, size_t capacity);
/* Pauses the running game, releases every button and saves the settings. */
ZUVO_EMBED_API void embed_suspend(EmbeddedApp* app);
/* Puts the App into a named screen ("menu", "hall", "settings", "nickname", "update", a game key
 * or "title-" and a game key) under a season key (an unknown key: no season). */
ZUVO_EMBED_API void embed_show(EmbeddedApp* app, const char* screen, const char* season);
/* A handle on the App's mixer when the App has no audio output of its own, else null. */
ZUVO_EMBED_API MixerHandle* embed_audio_handle(EmbeddedApp* app);
/* Releases a handle; null: nothing. */
ZUVO_EMBED_API void embed_audio_free(MixerHandle* handle);
/* Mixes count mono samples into out; a null handle or buffer does nothing, and so does a mixer
 * broken by an earlier failure (the buffer stays as it was). */
ZUVO_EMBED_API void embed_audio_render(MixerHandle* handle, float* out, size_t count);
/* The sample rate of the App's sound engine, in Hz. */
ZUVO_EMBED_API double embed_sample_rate(EmbeddedApp* app);

#ifdef __cplusplus
}
#endif

#endif
