// The update pop-up: its answers by the update state (install, later, ignore; cancel; open the
// product's page after a failure), and its drawing over the darkened screen it covers.
#include <string>

#include "app/app.h"
#include "app/screens.h"
#include "base/numeric.h"
#include "engine/i18n.h"

namespace {

// Alpha of the pop-up's darkening and of its panel.
constexpr std::uint8_t DARKEN_ALPHA = 150;
// The panel is nearly opaque so the screen below barely shows through it, while the darkening
// above lets it show.
constexpr std::uint8_t POPUP_PANEL_ALPHA = 240;

// Labels of the pop-up's answers to an offer.
constexpr std::array<std::string_view, 3> POPUP_ANSWERS = {
    "INSTALLER ET RELANCER", "PLUS TARD", "IGNORER CETTE VERSION",
};

// Sets the update state back to idle.
void update_to_idle(App& app) { app.updater.state = UpdateState{}; }

}  // namespace

// Scales the fraction to the bar's 156 inner pixels and clamps the result. For example, 0.5 gives
// 78, and 1.2 gives 187, which is clamped to 156.
std::int32_t progress_fill_width(float fraction) {
  const std::int32_t n = saturate_cast<std::int32_t>(fraction * float(PROGRESS_BAR_FILL));
  if (n < 0) return 0;
  return n > PROGRESS_BAR_FILL ? PROGRESS_BAR_FILL : n;
}

// The pop-up's answers, by the update state.
void App::popup_input(const Input& input) {
  // Answers only while the pop-up is the current screen.
  auto* popup = screen.get<Screen::UpdatePopup>();
  if (!popup) return;
  const bool choose = input.was_pressed(Button::action) || input.was_pressed(Button::confirm);
  const bool back = input.was_pressed(Button::back);
  const UpdateState& state = updater.state;

  if (const auto* offer = state.get<UpdateState::Available>()) {
    const unsigned n = popup_answer_count(updater.manual);
    if (input.was_pressed(Button::up)) {
      // Adding n - 1 before the modulo wraps upward without going below zero: with choice 0 and n
      // 3, this gives 2.
      popup->choice = (popup->choice + n - 1) % n;
      sound.play(Sfx::tick);
    }
    if (input.was_pressed(Button::down)) {
      popup->choice = (popup->choice + 1) % n;
      sound.play(Sfx::tick);
    }
    if (back) {
      sound.play(Sfx::tick);
      update_to_idle(*this);
      close_popup();
      return;
    }
    if (!choose) return;
    // popup_answer caps the choice at n - 1, so case 2 (ignore) can only be reached after an
    // automatic check, where n is 3. Case 1 (later) goes to default.
    switch (popup_answer(popup->choice, n)) {
      case 0:
        sound.play(Sfx::confirm);
        // The state leaves Available, so later presses take the progress branch below.
        updater.start_download();  // the pop-up stays and shows the progress
        return;
      // Records the offered build as skipped, then closes exactly like later.
      case 2:
        settings.skipped_build = offer->offer.build;
        (void)settings.save();
        [[fallthrough]];
      default:
        sound.play(Sfx::tick);
        update_to_idle(*this);
        close_popup();
        return;
    }
  }
  if (state.is<UpdateState::Checking>() || state.is<UpdateState::Downloading>() ||
      state.is<UpdateState::Verifying>()) {
    if (!back) return;
    sound.play(Sfx::tick);
    // A check only has to go back to idle, while a download or verification goes through the
    // updater's own cancel.
    if (state.is<UpdateState::Checking>()) {
      update_to_idle(*this);
    } else {
      updater.cancel_download();
    }
    close_popup();
    return;
  }
  if (state.is<UpdateState::UpToDate>()) {
    if (!choose && !back) return;
    sound.play(Sfx::tick);
    update_to_idle(*this);
    close_popup();
    return;
  }
  // Enter opens the product page and then closes the pop-up; Escape closes it without opening
  // anything.
  if (state.is<UpdateState::Failed>()) {
    if (choose) {
      sound.play(Sfx::confirm);
      open_page(*this, PRODUCT_PAGE_URL);
    }
    if (!choose && !back) return;
    update_to_idle(*this);
    close_popup();
    return;
  }
  // Restarting matches no branch, so its input is ignored.
  if (state.is<UpdateState::Idle>()) close_popup();
  // restarting: the program is about to end
}

// Redraws the screen the pop-up was opened from, falling back to the title, and then draws the
// pop-up over it.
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
  // Resets the viewport so the pop-up draws on the whole canvas, whatever viewport the redrawn
  // screen left behind.
  canvas.reset_viewport();
  const Colour sc = screen_colour(season, theme);
  const bool manual = updater.manual;
  const unsigned answers = popup_answer_count(manual);

  canvas.blend_rect(0, 0, 480, 270, palette::BLACK, DARKEN_ALPHA);
  canvas.blend_rect(60, 60, 360, 150, PANEL_TINT, POPUP_PANEL_ALPHA);
  canvas.draw_rect_outline(60, 60, 360, 150, dimmed_colour(sc));
  draw_logo(canvas, 224, 70, 2);

  const std::string version = tr_fmt("VOUS AVEZ LA VERSION {} ({})", PROGRAM_VERSION, PROGRAM_BUILD);
  // Gives zero to three dots, one more every 20 frames: frame 45 gives 2, so "..".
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
    // Restarting sets no hint, so the hint line stays blank.
    line = tr("ZUVO REDÉMARRE") + dots;
  } else if (const auto* failed = state.get<UpdateState::Failed>()) {
    title = tr("MISE À JOUR IMPOSSIBLE");
    line = failed->text;
    hint = tr("ENTRÉE OUVRIR LE SITE   ÉCHAP FERMER");
  }
  canvas.draw_text(title, 240, 108, 1, sc, Align::centre);
  canvas.draw_text(line, 240, 124, 1, state.is<UpdateState::Failed>() ? palette::RED : palette::WHITE, Align::centre);

  if (state.is<UpdateState::Available>()) {
    canvas.draw_text(version, 240, 136, 1, palette::GREY, Align::centre);
    // Falls back to answer 0 when the current screen holds no pop-up.
    const unsigned choice = screen.get<Screen::UpdatePopup>() ? screen.get<Screen::UpdatePopup>()->choice : 0;
    const unsigned selected = popup_answer(choice, answers);
    for (unsigned i = 0; i < answers; ++i) {
      const std::int32_t y = 151 + 12 * std::int32_t(i);
      const std::string label = tr(POPUP_ANSWERS[i]);
      Colour colour = palette::WHITE;
      if (i == selected) {
        const std::int32_t w = text_width(label);
        // The bar starts at 230 - w/2 and is w + 20 wide, so its centre sits at 240 under the
        // centred label.
        canvas.blend_rect(230 - w / 2, y, w + 20, 13, sc, HIGHLIGHT_ALPHA);
        colour = sc;
      }
      canvas.draw_text(label, 240, y + 3, 1, colour, Align::centre);
    }
  }
  if (const auto* progress = state.get<UpdateState::Downloading>()) {
    canvas.draw_rect_outline(160, 144, 160, 9, dimmed_colour(sc));
    // The fill starts 2 pixels inside the 160-wide outline, which leaves exactly the 156 pixels of
    // PROGRESS_BAR_FILL.
    if (progress->size_known) {
      const std::int32_t n = progress_fill_width(progress->fraction);
      if (n >= 1) canvas.fill_rect(162, 146, n, 5, sc);
    } else {
      // With an unknown size, a 20-pixel block slides 2 pixels per frame. Its offset runs from 0
      // to 135, so it ends at most 155 pixels in and stays inside the 156.
      const std::int32_t offset = std::int32_t((2 * std::uint64_t(frame)) % 136);
      canvas.fill_rect(162 + offset, 146, 20, 5, sc);
    }
  }
  if (!hint.empty()) canvas.draw_text(hint, 240, 196, 1, palette::DARK_GREY, Align::centre);
}
