// The embedding entry points: thin C wrappers around the App and an Input of its own, the text
// conversions at the border (UTF-8 in with U+FFFD for bad bytes, bounded copies out) and the
// mixer handles a host uses to pull the sound into its own audio callback. Built only into the
// shared embedding library; the windowed program never links it.
#include "embed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "online/online.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/sdl_audio.h"
#include "platform/services.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "base/utf8.h"
#include "base/uuid.h"

struct EmbeddedApp {
  App app;
  Input input;

  // The App of normal play: it plays on the default audio output when there is one, else
  // silently for the host, and reaches the web service through libcurl; pages open in the
  // player's browser.
  explicit EmbeddedApp(const std::filesystem::path& folder) : app(folder, platform::production_services()) {}
};

struct MixerHandle {
  std::shared_ptr<SharedMixer> mixer;
};

namespace {

// The highest Button number.
constexpr std::uint32_t LAST_BUTTON = 16;
// The longest nickname text the screen takes, in characters.
constexpr std::size_t NICKNAME_TEXT_MAX = 16;
// Buttons whose auto-repeat counts as a new press: the four directions and erase.
constexpr std::uint32_t REPEATING = bit(Button::left) | bit(Button::right) | bit(Button::up) |
                                    bit(Button::down) | bit(Button::erase);
// Flags of embed_nickname_state.
constexpr std::uint32_t STATE_PLAYING = 1;
constexpr std::uint32_t STATE_TEXT_ENTRY = 2;
constexpr std::uint32_t STATE_TITLE = 4;
constexpr std::uint32_t STATE_NICKNAME_OPEN = 8;

// True for U+0000-U+001F and U+007F-U+009F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Copies at most capacity - 1 bytes of text and a NUL; whole characters only when `whole` is set.
std::size_t copy_out(std::string_view text, char* out, std::size_t capacity, bool whole) {
  if (capacity == 0 || out == nullptr) return 0;
  std::size_t n = std::min(text.size(), capacity - 1);
  if (whole && n < text.size()) {
    // Step back over the continuation bytes of a character the cut would split.
    while (n > 0 && utf8::is_continuation(static_cast<unsigned char>(text[n]))) --n;
  }
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

// The nickname screen when it shows and its text is not submitted, else null.
Screen::Nickname* open_nickname_screen(App& app) {
  auto* s = app.screen.get<Screen::Nickname>();
  return s && !s->submitted ? s : nullptr;
}

// Starts a new identity: a fresh player id and no nickname, saved at once.
void new_identity(App& app) {
  std::optional<Uuid> id = Uuid::new_v4();
  if (!id) {
    std::fputs("identifiant : la source aléatoire du système a échoué\n", stderr);
    std::abort();
  }
  auto& p = app.online.profile;
  p.player = *id;
  p.nickname.clear();
  p.nickname_synced = false;
  app.online.taken.reset();
  app.online.nickname_status = NicknameStatus::idle();
  app.online.save();
  app.screen = Screen::nickname();
}

}  // namespace

extern "C" {

EmbeddedApp* embed_create(const char* data_folder) {
  if (!data_folder) return nullptr;
  leave_signals_alone();  // the host owns its signals, not SDL started here for the audio device
  settle_language(platform::system_language());  // the first App of the process settles it
  const std::filesystem::path folder(utf8::replaced(data_folder));
  (void)platform::create_private_folder(folder);  // the App then starts from defaults
  return new EmbeddedApp(folder);
}

void embed_free(EmbeddedApp* app) {
  if (!app) return;
  (void)app->app.settings.save();
  delete app;
}

void embed_tick(EmbeddedApp* app) {
  if (!app) return;
  app->app.update(app->input);
  app->input.pressed = 0;
  app->input.text.clear();
}

void embed_render(EmbeddedApp* app, uint32_t scale, uint32_t* pixels) {
  if (!app || !pixels) return;
  const std::uint64_t k = scale == 0 ? 1 : scale;
  const std::uint64_t w = std::uint64_t(CANVAS_WIDTH) * k, h = std::uint64_t(CANVAS_HEIGHT) * k;
  // The picture's sides must fit the presenter's 32-bit sizes; its area then fits 64 bits.
  constexpr std::uint64_t side_max = std::uint64_t(std::numeric_limits<std::int32_t>::max());
  if (w > side_max || h > side_max) return;
  const std::uint64_t area = w * h;
  if (area > std::numeric_limits<std::size_t>::max()) return;
  app->app.draw();
  app->app.canvas.present(pixels, std::size_t(area), std::int32_t(w), std::int32_t(h), app->app.crt());
}

uint32_t embed_width(void) { return std::uint32_t(CANVAS_WIDTH); }

uint32_t embed_height(void) { return std::uint32_t(CANVAS_HEIGHT); }

void embed_button(EmbeddedApp* app, uint32_t button, bool down, bool repeat) {
  if (!app || button > LAST_BUTTON) return;
  const std::uint32_t b = std::uint32_t(1) << button;
  if (!down) {
    app->input.held &= ~b;
    return;
  }
  app->input.held |= b;
  if (!repeat || (b & REPEATING) != 0) app->input.pressed |= b;
}

void embed_text_input(EmbeddedApp* app, const char* text) {
  if (!app || !text) return;
  utf8::for_each(text, utf8::Bad::replace, [&](char32_t c, std::string_view) {
    if (!is_control(c)) utf8::append(app->input.text, c);
  });
}

void embed_set_nickname_text(EmbeddedApp* app, const char* text) {
  if (!app || !text) return;
  Screen::Nickname* screen = open_nickname_screen(app->app);
  if (!screen) return;
  std::string kept;
  std::size_t count = 0;
  utf8::for_each(text, utf8::Bad::replace, [&](char32_t c, std::string_view) {
    if (count >= NICKNAME_TEXT_MAX || !is_nickname_char(c)) return;
    utf8::append(kept, c);
    ++count;
  });
  screen->text = std::move(kept);
}

size_t embed_get_nickname_text(EmbeddedApp* app, char* out, size_t capacity) {
  if (!app) return copy_out({}, out, capacity, false);
  const Screen::Nickname* screen = open_nickname_screen(app->app);
  return copy_out(screen ? std::string_view(screen->text) : std::string_view(), out, capacity, false);
}

void embed_set_nickname(EmbeddedApp* app, const char* nickname) {
  if (!app || !nickname) return;
  App& a = app->app;
  const std::string text = utf8::replaced(nickname);
  if (a.online.frozen || text == a.online.profile.nickname) return;
  if (text.empty()) {
    new_identity(a);
    return;
  }
  a.online.submit_nickname(text);
  a.screen = Screen::nickname(text);
  a.screen.get<Screen::Nickname>()->submitted = a.online.nickname_status.is_checking();
}

uint32_t embed_nickname_state(EmbeddedApp* app) {
  if (!app) return 0;
  const App& a = app->app;
  std::uint32_t flags = 0;
  if (a.screen.is<Screen::Playing>()) flags += STATE_PLAYING;
  if (a.screen.is<Screen::Nickname>() || (a.screen.is<Screen::Playing>() && a.game && a.game->wants_text_input()))
    flags += STATE_TEXT_ENTRY;
  if (a.screen.is<Screen::Title>()) flags += STATE_TITLE;
  if (const auto* s = a.screen.get<Screen::Nickname>(); s && !s->submitted) flags += STATE_NICKNAME_OPEN;
  return flags;
}

size_t embed_known_nicknames(EmbeddedApp* app, char* out, size_t capacity) {
  if (!app) return copy_out({}, out, capacity, true);
  std::string joined;
  const auto& known = app->app.online.profile.known;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += known[i];
  }
  return copy_out(joined, out, capacity, true);
}

void embed_suspend(EmbeddedApp* app) {
  if (!app) return;
  app->app.pause_game();
  app->input.held = 0;
  app->input.pressed = 0;
  (void)app->app.settings.save();
}

void embed_show(EmbeddedApp* app, const char* screen, const char* season) {
  if (!app || !screen || !season) return;
  const std::uint8_t n = parse_season(utf8::replaced(season));
  const Season chosen = n < SEASON_COUNT ? Season(n) : Season::none;
  app->app.setup_screenshot(utf8::replaced(screen), chosen);
}

MixerHandle* embed_audio_handle(EmbeddedApp* app) {
  if (!app || app->app.sound.has_stream() || !app->app.sound.mixer) return nullptr;
  return new MixerHandle{app->app.sound.mixer};
}

void embed_audio_free(MixerHandle* handle) { delete handle; }

void embed_audio_render(MixerHandle* handle, float* out, size_t count) {
  if (!handle || !out || count == 0) return;
  (void)handle->mixer->try_mix(std::span<float>(out, count), 1);
}

double embed_sample_rate(EmbeddedApp* app) {
  if (!app) return 0.0;
  return app->app.sound.sample_rate;
}

}  // extern "C"
