// The screens of the cabinet: App::draw with the drawing of the title menu, the nickname entry,
// the settings list and the update pop-up, and App::screen_input, the input of every screen but
// the game (title menu, hall of fame, nickname entry, settings, pop-up). The in-game frame
// (screen_playing.cpp) and the hall of fame (screen_hall.cpp) are drawn by their own files.
// Drawing reads the App and writes only the canvas; every animation follows the frame counter.
#include "app/screens.h"

#include <string>

#include "app/app.h"
#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"

namespace {

// Fixed colours of the screens.
constexpr Colour WHITE = palette::WHITE;
constexpr Colour GREY = palette::GREY;
constexpr Colour DARK_GREY = palette::DARK_GREY;
constexpr Colour RED = palette::RED;
constexpr Colour LOGO_GREEN = palette::LIME;
constexpr Colour LOGO_YELLOW = 0xF2C53A;
constexpr Colour GOLD = 0xFFDD00;
constexpr Colour RULE_GREEN = palette::RULE_GREEN;
constexpr Colour PANEL_TINT = 0x101410;
constexpr Colour BLACK = palette::BLACK;
constexpr Colour SEGMENT_OFF = 0x2A2E33;

// Alpha of a highlight bar, of the nickname panel, the pop-up's darkening and its panel.
constexpr std::uint8_t HIGHLIGHT_ALPHA = 40;
constexpr std::uint8_t NICKNAME_PANEL_ALPHA = 235;
constexpr std::uint8_t DARKEN_ALPHA = 150;
constexpr std::uint8_t POPUP_PANEL_ALPHA = 240;

// The logo bird, 16x16 cells in three layers: body, beak and feet, eye.
constexpr std::array<std::string_view, 16> LOGO_BODY = {
    "................", ".....####.......", "....######......", "...########.....",
    "...########.....", "....######......", ".....####.......", "....######......",
    "..##########....", ".############...", "##############..", "#############...",
    ".###########....", "...#######......", "....#...#.......", "...##..##.......",
};
constexpr std::array<std::string_view, 16> LOGO_BEAK = {
    "", "", "", "...........###..", "...........#####", "..........####.#", "..........###...", "", "", "", "", "",
    "", "", "....#...#.......", "...##..##.......",
};
constexpr std::array<std::string_view, 16> LOGO_EYE = {
    "", "", "", "........#.......", "", "", "", "", "", "", "", "", "", "", "", "",
};
// Logo bird width at scale 3 plus the gap before the word.
constexpr std::int32_t LOGO_BIRD_AND_GAP = 58;

// The coffee cup beside OFFRIR UN CAFÉ.
constexpr std::array<std::string_view, 8> COFFEE_CUP = {
    "..#..#..", ".#..#...", "........", "#######.", "######.#", "######.#", "#######.", ".#####..",
};

// The alien of the nickname screen, two frames.
constexpr std::array<std::string_view, 8> ALIEN_FRAME_0 = {
    "..#.....#..", "...#...#...", "..#######..", ".##.###.##.", "###########", "#.#######.#", "#.#.....#.#", "...##.##...",
};
constexpr std::array<std::string_view, 8> ALIEN_FRAME_1 = {
    "..#.....#..", "#..#...#..#", "#.#######.#", "###.###.###", "###########", ".#########.", "..#.....#..", ".#.......#.",
};

// Labels of the fixed title entries 17 to 21.
constexpr std::array<std::string_view, 5> FIXED_ENTRY_LABELS = {
    "HALL OF FAME", "PSEUDO", "RÉGLAGES", "OFFRIR UN CAFÉ", "QUITTER",
};

// Labels of the settings rows.
constexpr std::array<std::string_view, SETTINGS_ROWS> SETTINGS_LABELS = {
    "VOLUME", "SON", "MUSIQUE", "EFFET CRT", "PLEIN ÉCRAN", "ÉVÉNEMENT", "MISES À JOUR", "RETOUR",
};

// Labels of the pop-up's answers to an offer.
constexpr std::array<std::string_view, 3> POPUP_ANSWERS = {
    "INSTALLER ET RELANCER", "PLUS TARD", "IGNORER CETTE VERSION",
};

// The running version as the screens show it: "1.2.3 (17)".
std::string version_text() { return std::string(PROGRAM_VERSION) + " (" + std::to_string(PROGRAM_BUILD) + ")"; }

// The canvas point of a title entry (centre of its label).
void title_entry_point(unsigned e, std::int32_t& x, std::int32_t& y) {
  if (e < TITLE_GAME_ENTRIES) {
    x = 72 + 112 * std::int32_t(e % TITLE_COLUMNS);
    y = 100 + 11 * std::int32_t(e / TITLE_COLUMNS);
  } else {
    x = 240;
    y = 11 * std::int32_t(e) - 26;
  }
}

// The label of a title entry, translated.
std::string title_entry_label(unsigned e) {
  if (e < TITLE_GAME_ENTRIES) return game_title(MENU_ORDER[e]);
  return tr(FIXED_ENTRY_LABELS[e - TITLE_GAME_ENTRIES]);
}

// Draws the three layers of the logo bird.
void draw_logo(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t scale) {
  canvas.draw_pattern(LOGO_BODY, x, y, scale, LOGO_GREEN);
  canvas.draw_pattern(LOGO_BEAK, x, y, scale, LOGO_YELLOW);
  canvas.draw_pattern(LOGO_EYE, x, y, scale, BLACK);
}

// "OUI" or "NON", translated.
std::string yes_no(bool on) { return tr(on ? "OUI" : "NON"); }

// Sets the update state back to idle.
void update_to_idle(App& app) { app.updater.state = UpdateState{}; }

// Opens a page through the App's opener, when it has one.
void open_page(App& app, std::string_view address) {
  if (app.url_opener) app.url_opener(address);
}

// Title menu: cursor moves, the chosen entry, back to QUITTER.
void title_input(App& app, const Input& input) {
  if (const auto moved = title_cursor_move(app.menu_cursor, input.pressed)) {
    app.menu_cursor = *moved;
    app.sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::action) || input.was_pressed(Button::confirm)) {
    app.sound.play(Sfx::confirm);
    const unsigned e = app.menu_cursor;
    if (e < TITLE_GAME_ENTRIES) {
      const GameId id = MENU_ORDER[e];
      std::unique_ptr<Minigame> fresh = app.game_factory ? app.game_factory(id) : make_game(id);
      if (fresh) {  // a game missing from this build starts nothing
        app.game_id = id;
        app.online.select_game(game_key(id));
        app.game = std::move(fresh);
        app.game->set_best(app.online.best_score());
        app.screen = Screen::playing();
      }
    } else if (e == ENTRY_HALL) {
      app.online.select_game(game_key(app.game_id));
      app.screen.value = Screen::Hall{};
    } else if (e == ENTRY_NICKNAME) {
      app.online.nickname_status = NicknameStatus::idle();
      app.screen = Screen::nickname(app.online.profile.nickname);
    } else if (e == ENTRY_SETTINGS) {
      app.screen.value = Screen::Settings{};
    } else if (e == ENTRY_DONATION) {
      open_page(app, DONATION_PAGE_URL);
    } else if (e == ENTRY_QUIT) {
      app.quit = true;
    }
  }
  if (input.was_pressed(Button::back) && app.menu_cursor != ENTRY_QUIT) {
    app.menu_cursor = ENTRY_QUIT;
    app.sound.play(Sfx::tick);
  }
}

// Hall of fame: cycling through the games' boards, and back to the title.
void hall_input(App& app, const Input& input) {
  const bool left = input.was_pressed(Button::left);
  if (left || input.was_pressed(Button::right)) {
    std::size_t p = menu_position(app.game_id);
    p = left ? (p + GAME_COUNT - 1) % GAME_COUNT : (p + 1) % GAME_COUNT;
    app.game_id = MENU_ORDER[p];
    app.online.select_game(game_key(app.game_id));
    app.sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::action) || input.was_pressed(Button::confirm) || input.was_pressed(Button::back)) {
    app.sound.play(Sfx::tick);
    app.screen = Screen::title();
  }
}

// Nickname entry: typing, erasing, confirming, leaving.
void nickname_input(App& app, const Input& input) {
  auto* screen = app.screen.get<Screen::Nickname>();
  if (!screen) return;
  NicknameStatus& status = app.online.nickname_status;
  if (status.is_idle() && screen->submitted && !app.online.taken) {
    app.screen = Screen::title();  // the registration went through
    return;
  }
  if (status.is_checking()) return;

  const bool changed = append_nickname_text(screen->text, input.text);
  const bool erase = input.was_pressed(Button::erase);
  if (erase) erase_last_char(screen->text);
  if ((changed || erase) && status.error_text()) status = NicknameStatus::idle();

  if (input.was_pressed(Button::confirm)) {
    if (is_valid_nickname(normalize_nickname(screen->text))) {
      app.sound.play(Sfx::confirm);
      app.online.submit_nickname(screen->text);
      screen->submitted = app.online.nickname_status.is_checking();
    } else {
      status = NicknameStatus::error(tr("PSEUDO INVALIDE"));
      screen->submitted = false;
    }
  } else {
    screen->submitted = false;
  }

  if (input.was_pressed(Button::back)) {
    app.online.nickname_status = NicknameStatus::idle();
    app.screen = Screen::title();
  }
}

// Settings: moving between rows and changing the one under the cursor.
void settings_input(App& app, const Input& input) {
  unsigned& cursor = app.settings_cursor;
  if (input.was_pressed(Button::up)) {
    cursor = (cursor + SETTINGS_ROWS - 1) % SETTINGS_ROWS;
    app.sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::down)) {
    cursor = (cursor + 1) % SETTINGS_ROWS;
    app.sound.play(Sfx::tick);
  }
  const bool choose = input.was_pressed(Button::action) || input.was_pressed(Button::confirm);
  int d = 0;
  if (input.was_pressed(Button::left)) {
    d = -1;
  } else if (input.was_pressed(Button::right) || choose) {
    d = 1;
  }
  if (input.was_pressed(Button::back)) {
    app.sound.play(Sfx::tick);
    app.screen = Screen::title();
    return;
  }
  if (d == 0) return;

  Settings& s = app.settings;
  switch (cursor) {
    case ROW_VOLUME: {
      app.sound.set_volume(app.sound.volume + float(d) * 0.1f);
      const float v = app.sound.volume;
      if (app.sound.muted && v > 0.0f) {
        app.sound.set_muted(false);
        s.muted = false;
        (void)s.save();
      }
      s.volume = v;
      (void)s.save();
      app.sound.play(Sfx::tick);
      return;
    }
    case ROW_SOUND: {
      const bool muted = !app.sound.muted;
      app.sound.set_muted(muted);
      s.muted = muted;
      (void)s.save();
      break;
    }
    case ROW_MUSIC:
      s.music = !s.music;
      (void)s.save();
      break;
    case ROW_CRT:
      s.crt = !s.crt;
      (void)s.save();
      break;
    case ROW_FULLSCREEN:
      s.fullscreen = !s.fullscreen;
      (void)s.save();
      app.pending_fullscreen = s.fullscreen;
      break;
    case ROW_SEASON:
      s.season = std::string(step_season_choice(s.season, d));
      (void)s.save();
      app.apply_season();
      break;
    case ROW_UPDATES:
      if (!choose) return;
      app.sound.play(Sfx::confirm);
      app.updater.start_check(true);
      app.open_update_popup();
      return;
    case ROW_BACK:
      if (choose) app.screen = Screen::title();
      break;
    default:
      return;
  }
  app.sound.play(Sfx::confirm);
}

// The update pop-up's answers, by the update state.
void popup_input(App& app, const Input& input) {
  auto* popup = app.screen.get<Screen::UpdatePopup>();
  if (!popup) return;
  const bool choose = input.was_pressed(Button::action) || input.was_pressed(Button::confirm);
  const bool back = input.was_pressed(Button::back);
  const UpdateState& state = app.updater.state;

  if (const auto* offer = state.get<UpdateState::Available>()) {
    const unsigned n = popup_answer_count(app.updater.manual);
    if (input.was_pressed(Button::up)) {
      popup->choice = (popup->choice + n - 1) % n;
      app.sound.play(Sfx::tick);
    }
    if (input.was_pressed(Button::down)) {
      popup->choice = (popup->choice + 1) % n;
      app.sound.play(Sfx::tick);
    }
    if (back) {
      app.sound.play(Sfx::tick);
      update_to_idle(app);
      app.close_popup();
      return;
    }
    if (!choose) return;
    switch (popup_answer(popup->choice, n)) {
      case 0:
        app.sound.play(Sfx::confirm);
        app.updater.start_download();  // the pop-up stays and shows the progress
        return;
      case 2:
        app.settings.skipped_build = offer->offer.build;
        (void)app.settings.save();
        [[fallthrough]];
      default:
        app.sound.play(Sfx::tick);
        update_to_idle(app);
        app.close_popup();
        return;
    }
  }
  if (state.is<UpdateState::Checking>() || state.is<UpdateState::Downloading>() ||
      state.is<UpdateState::Verifying>()) {
    if (!back) return;
    app.sound.play(Sfx::tick);
    if (state.is<UpdateState::Checking>()) {
      update_to_idle(app);
    } else {
      app.updater.cancel_download();
    }
    app.close_popup();
    return;
  }
  if (state.is<UpdateState::UpToDate>()) {
    if (!choose && !back) return;
    app.sound.play(Sfx::tick);
    update_to_idle(app);
    app.close_popup();
    return;
  }
  if (state.is<UpdateState::Failed>()) {
    if (choose) {
      app.sound.play(Sfx::confirm);
      open_page(app, PRODUCT_PAGE_URL);
    }
    if (!choose && !back) return;
    update_to_idle(app);
    app.close_popup();
    return;
  }
  if (state.is<UpdateState::Idle>()) app.close_popup();
  // restarting: the program is about to end
}

}  // namespace

// ---- Pure rules ----

std::optional<unsigned> title_cursor_move(unsigned c, std::uint32_t pressed) {
  if (c >= TITLE_ENTRIES) c = 0;
  if (pressed & bit(Button::up)) {
    if (c < TITLE_COLUMNS) return ENTRY_QUIT;
    return c < TITLE_GAME_ENTRIES ? c - TITLE_COLUMNS : c - 1;
  }
  if (pressed & bit(Button::down)) {
    if (c + TITLE_COLUMNS < TITLE_GAME_ENTRIES) return c + TITLE_COLUMNS;
    if (c < TITLE_GAME_ENTRIES) return ENTRY_HALL;
    return (c + 1) % TITLE_ENTRIES;
  }
  if (c >= TITLE_GAME_ENTRIES) return std::nullopt;  // left and right stay within the games
  if (pressed & bit(Button::left)) return c == 0 ? TITLE_GAME_ENTRIES - 1 : c - 1;
  if (pressed & bit(Button::right)) return c == TITLE_GAME_ENTRIES - 1 ? 0 : c + 1;
  return std::nullopt;
}

std::string_view step_season_choice(std::string_view current, int d) {
  const int n = int(SEASON_CHOICES.size());
  int i = 0;
  for (int k = 0; k < n; ++k)
    if (SEASON_CHOICES[std::size_t(k)] == current) i = k;
  i = ((i + d) % n + n) % n;
  return SEASON_CHOICES[std::size_t(i)];
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) {
    (void)font::decode_utf8(text, pos);
    ++n;
  }
  return n;
}

bool append_nickname_text(std::string& text, std::string_view typed) {
  bool changed = false;
  std::size_t count = char_count(text);
  std::size_t pos = 0;
  while (pos < typed.size()) {
    const std::size_t start = pos;
    const char32_t c = font::decode_utf8(typed, pos);
    if (c == 0xFFFD || count >= NICKNAME_MAX_CHARS || !is_nickname_char(c)) continue;
    text.append(typed.substr(start, pos - start));
    ++count;
    changed = true;
  }
  return changed;
}

bool erase_last_char(std::string& text) {
  if (text.empty()) return false;
  std::size_t pos = 0, last = 0;
  while (pos < text.size()) {
    last = pos;
    (void)font::decode_utf8(text, pos);
  }
  text.erase(last);
  return true;
}

std::int32_t progress_fill_width(float fraction) {
  const std::int32_t n = saturate_cast<std::int32_t>(fraction * float(PROGRESS_BAR_FILL));
  if (n < 0) return 0;
  return n > PROGRESS_BAR_FILL ? PROGRESS_BAR_FILL : n;
}

Colour screen_colour(Season season, const Theme& theme) {
  return season == Season::none ? LOGO_GREEN : theme.title();
}

Colour dimmed_colour(Colour c) { return scale_colour(c, 140); }

// ---- Input ----

void App::screen_input(const Input& input) {
  if (screen.is<Screen::Title>()) {
    title_input(*this, input);
  } else if (screen.is<Screen::Hall>()) {
    hall_input(*this, input);
  } else if (screen.is<Screen::Nickname>()) {
    nickname_input(*this, input);
  } else if (screen.is<Screen::Settings>()) {
    settings_input(*this, input);
  } else if (screen.is<Screen::UpdatePopup>()) {
    popup_input(*this, input);
  }
}

// ---- Drawing ----

void App::draw() {
  canvas.reset_viewport();
  if (screen.is<Screen::Playing>()) return draw_playing();  // it paints or blackens every pixel itself
  canvas.clear();
  if (screen.is<Screen::Title>()) {
    draw_title();
  } else if (screen.is<Screen::Hall>()) {
    draw_hall();
  } else if (screen.is<Screen::Nickname>()) {
    draw_nickname();
  } else if (screen.is<Screen::Settings>()) {
    draw_settings();
  } else if (screen.is<Screen::UpdatePopup>()) {
    draw_update_popup();
  }
}

void App::draw_title() {
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);

  const std::int32_t half = (4 * text_width("ZUVO") + LOGO_BIRD_AND_GAP) / 2;
  const std::int32_t lx = 240 - half;
  const std::int32_t ly = 22 + std::int32_t((frame / 20) % 2);
  draw_logo(canvas, lx, ly, 3);
  canvas.draw_text("ZUVO", lx + LOGO_BIRD_AND_GAP, 30, 4, LOGO_GREEN, Align::left);

  canvas.draw_text(tr("LA BORNE D'ARCADE RÉTRO"), 240, 76, 1, GREY, Align::centre);
  if (!theme.caption.empty()) canvas.draw_text(tr(theme.caption), 240, 88, 1, sc, Align::centre);

  for (unsigned e = 0; e < TITLE_ENTRIES; ++e) {
    const std::string label = title_entry_label(e);
    std::int32_t x = 0, y = 0;
    title_entry_point(e, x, y);
    Colour colour = WHITE;
    if (e == menu_cursor) {
      const std::int32_t w = text_width(label);
      const std::int32_t left = x - w / 2;
      canvas.blend_rect(left - 14, y - 3, w + 28, 13, sc, HIGHLIGHT_ALPHA);
      if ((frame / 15) % 2 == 0) canvas.draw_text("▶", left - 11, y, 1, sc, Align::left);
      colour = sc;
    }
    canvas.draw_text(label, x, y, 1, colour, Align::centre);
    if (e == ENTRY_DONATION) canvas.draw_pattern(COFFEE_CUP, x + text_width(label) / 2 + 5, y - 3, 1, GOLD);
  }
  if (menu_cursor == ENTRY_DONATION)
    canvas.draw_text(tr("CHAQUE CAFÉ FINANCE LES PROCHAINES MISES À JOUR"), 240, 221, 1, GOLD, Align::centre);

  canvas.fill_rect(16, 232, 448, 1, RULE_GREEN);
  const std::string name = online.profile.nickname.empty() ? tr("ANONYME") : online.profile.nickname;
  canvas.draw_text(tr_fmt("JOUEUR : {}", name), 16, 240, 1, WHITE, Align::left);
  if (season != Season::none) {
    canvas.draw_text(tr_fmt("ÉVÉNEMENT : {}", tr(season_name(season))), 464, 240, 1, sc, Align::right);
  } else if (online.rank) {
    canvas.draw_text(tr("RANG") + " #" + std::to_string(*online.rank), 464, 240, 1, GREY, Align::right);
  }
  canvas.draw_text(tr("← → ↑ ↓ CHOISIR   ENTRÉE VALIDER"), 240, 256, 1, DARK_GREY, Align::centre);
  if (sound.muted) canvas.draw_text(tr("MUET"), 464, 8, 1, RED, Align::right);
}

void App::draw_nickname() {
  const auto* screen_state = screen.get<Screen::Nickname>();
  const std::string_view text = screen_state ? std::string_view(screen_state->text) : std::string_view();
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);

  canvas.blend_rect(70, 50, 340, 170, PANEL_TINT, NICKNAME_PANEL_ALPHA);
  canvas.draw_rect_outline(70, 50, 340, 170, dimmed_colour(sc));
  canvas.draw_pattern((frame / 30) % 2 == 0 ? ALIEN_FRAME_0 : ALIEN_FRAME_1, 229, 62, 2, sc);

  const std::string heading =
      online.taken ? tr_fmt("« {} » EST DÉJÀ PRIS", *online.taken) : tr("CHOISISSEZ VOTRE PSEUDO");
  canvas.draw_text(heading, 240, 90, 1, sc, Align::centre);
  canvas.draw_text(tr("IL APPARAÎTRA DANS LE HALL OF FAME"), 240, 104, 1, GREY, Align::centre);

  canvas.fill_rect(160, 124, 160, 18, BLACK);
  canvas.draw_rect_outline(160, 124, 160, 18, sc);
  canvas.draw_text(text, 166, 130, 1, WHITE, Align::left);

  const NicknameStatus& status = online.nickname_status;
  if ((frame / 20) % 2 == 0 && !status.is_checking()) canvas.fill_rect(168 + text_width(text), 129, 5, 9, sc);

  if (const std::string* error = status.error_text()) {
    canvas.draw_text(*error, 240, 152, 1, RED, Align::centre);
  } else if (status.is_checking()) {
    canvas.draw_text(tr("VÉRIFICATION…"), 240, 152, 1, WHITE, Align::centre);
  } else {
    canvas.draw_text(tr("2 À 16 CARACTÈRES : LETTRES, CHIFFRES, . - _"), 240, 152, 1, DARK_GREY, Align::centre);
  }
  canvas.draw_text(tr("ENTRÉE VALIDER   ÉCHAP PLUS TARD"), 240, 200, 1, GREY, Align::centre);
}

void App::draw_settings() {
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);
  const std::string today = tr(season_name(season_for_date(local_today())));

  canvas.draw_text(tr("RÉGLAGES"), 240, 20, 2, sc, Align::centre);
  for (unsigned r = 0; r < SETTINGS_ROWS; ++r) {
    const std::int32_t y = 54 + 20 * std::int32_t(r);
    const bool selected = r == settings_cursor;
    const Colour colour = selected ? sc : WHITE;
    if (selected) canvas.blend_rect(100, y - 5, 280, 17, sc, HIGHLIGHT_ALPHA);
    canvas.draw_text(tr(SETTINGS_LABELS[r]), 112, y, 1, colour, Align::left);

    std::string value;
    switch (r) {
      case ROW_VOLUME: {
        const std::int32_t lit = round_saturate<std::int32_t>(settings.volume * 10.0f);
        for (std::int32_t i = 0; i < 10; ++i) {
          const Colour segment = i < lit ? (sound.muted ? DARK_GREY : colour) : SEGMENT_OFF;
          canvas.fill_rect(278 + 9 * i, y - 1, 7, 9, segment);
        }
        continue;
      }
      case ROW_SOUND: value = yes_no(!sound.muted); break;
      case ROW_MUSIC: value = yes_no(settings.music); break;
      case ROW_CRT: value = yes_no(settings.crt); break;
      case ROW_FULLSCREEN: value = yes_no(settings.fullscreen); break;
      case ROW_SEASON: {
        const std::uint8_t s = parse_season(settings.season);
        value = s < SEASON_COUNT ? tr(season_name(Season(s))) : tr_fmt("AUTO ({})", today);
        break;
      }
      case ROW_UPDATES:
        value = selected ? tr("ENTRÉE VÉRIFIER") : tr_fmt("VERSION {}", version_text());
        canvas.draw_text(value, 368, y, 1, colour, Align::right);
        continue;
      default:
        continue;  // RETOUR has no value
    }
    if (selected) {
      canvas.draw_text(fill_placeholders("◀ {} ▶", {value}), 368, y, 1, sc, Align::right);
    } else {
      canvas.draw_text(value, 368, y, 1, WHITE, Align::right);
    }
  }
  canvas.draw_text(fill_placeholders("{}   {}", {tr("← → MODIFIER"), tr("ÉCHAP RETOUR")}), 240, 256, 1, DARK_GREY,
                   Align::centre);
}

void App::draw_update_popup() {
  if (saved_screen.is<Screen::Playing>()) {
    draw_playing();
  } else if (saved_screen.is<Screen::Hall>()) {
    draw_hall();
  } else if (saved_screen.is<Screen::Settings>()) {
    draw_settings();
  } else {
    draw_title();
  }
  canvas.reset_viewport();
  const Colour sc = screen_colour(season, theme);
  const bool manual = updater.manual;
  const unsigned answers = popup_answer_count(manual);

  canvas.blend_rect(0, 0, 480, 270, BLACK, DARKEN_ALPHA);
  canvas.blend_rect(60, 60, 360, 150, PANEL_TINT, POPUP_PANEL_ALPHA);
  canvas.draw_rect_outline(60, 60, 360, 150, dimmed_colour(sc));
  draw_logo(canvas, 224, 70, 2);

  const std::string version = tr_fmt("VOUS AVEZ LA VERSION {} ({})", PROGRAM_VERSION, PROGRAM_BUILD);
  const std::string dots(std::size_t((frame / 20) % 4), '.');
  const UpdateState& state = updater.state;
  std::string title, line, hint;
  if (state.is<UpdateState::Idle>() || state.is<UpdateState::Checking>()) {
    title = tr("MISES À JOUR");
    line = tr("RECHERCHE") + dots;
    hint = tr("ÉCHAP ANNULER");
  } else if (state.is<UpdateState::UpToDate>()) {
    title = tr("ZUVO EST À JOUR");
    line = version;
    hint = tr("ENTRÉE OK");
  } else if (const auto* offer = state.get<UpdateState::Available>()) {
    title = tr("NOUVELLE VERSION DISPONIBLE");
    line = tr_fmt("ZUVO {} ({})", offer->offer.version, offer->offer.build);
    hint = tr("↑↓ CHOISIR   ENTRÉE VALIDER");
  } else if (state.is<UpdateState::Downloading>()) {
    title = tr("MISE À JOUR");
    line = tr("TÉLÉCHARGEMENT") + dots;
    hint = tr("ÉCHAP ANNULER");
  } else if (state.is<UpdateState::Verifying>()) {
    title = tr("MISE À JOUR");
    line = tr("VÉRIFICATION") + dots;
    hint = tr("ÉCHAP ANNULER");
  } else if (state.is<UpdateState::Restarting>()) {
    title = tr("MISE À JOUR");
    line = tr("ZUVO REDÉMARRE") + dots;
  } else if (const auto* failed = state.get<UpdateState::Failed>()) {
    title = tr("MISE À JOUR IMPOSSIBLE");
    line = failed->text;
    hint = tr("ENTRÉE OUVRIR LE SITE   ÉCHAP FERMER");
  }
  canvas.draw_text(title, 240, 108, 1, sc, Align::centre);
  canvas.draw_text(line, 240, 124, 1, state.is<UpdateState::Failed>() ? RED : WHITE, Align::centre);

  if (state.is<UpdateState::Available>()) {
    canvas.draw_text(version, 240, 136, 1, GREY, Align::centre);
    const unsigned choice = screen.get<Screen::UpdatePopup>() ? screen.get<Screen::UpdatePopup>()->choice : 0;
    const unsigned selected = popup_answer(choice, answers);
    for (unsigned i = 0; i < answers; ++i) {
      const std::int32_t y = 151 + 12 * std::int32_t(i);
      const std::string label = tr(POPUP_ANSWERS[i]);
      Colour colour = WHITE;
      if (i == selected) {
        const std::int32_t w = text_width(label);
        canvas.blend_rect(230 - w / 2, y, w + 20, 13, sc, HIGHLIGHT_ALPHA);
        colour = sc;
      }
      canvas.draw_text(label, 240, y + 3, 1, colour, Align::centre);
    }
  }
  if (const auto* progress = state.get<UpdateState::Downloading>()) {
    canvas.draw_rect_outline(160, 144, 160, 9, dimmed_colour(sc));
    if (progress->size_known) {
      const std::int32_t n = progress_fill_width(progress->fraction);
      if (n >= 1) canvas.fill_rect(162, 146, n, 5, sc);
    } else {
      const std::int32_t offset = std::int32_t((2 * std::uint64_t(frame)) % 136);
      canvas.fill_rect(162 + offset, 146, 20, 5, sc);
    }
  }
  if (!hint.empty()) canvas.draw_text(hint, 240, 196, 1, DARK_GREY, Align::centre);
}
