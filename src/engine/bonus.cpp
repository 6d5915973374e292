// The bonus saucer's record, its step, catch, hit test and drawing.
#include "engine/bonus.h"

#include <algorithm>
#include <string>

#include "base/numeric.h"
#include "base/rng.h"

namespace {

constexpr std::int64_t FIRST_DELAY = 600;
constexpr std::int64_t REARM_DELAY = 900;
constexpr std::int64_t DELAY_SPREAD = 600;  // r(600): 0 to 599 extra ticks
// The pop-up is centred 8 pixels right of the catch, kept inside the viewport.
constexpr std::int64_t POPUP_OFFSET = 8;
constexpr std::int64_t POPUP_MIN_X = 16;
constexpr std::int64_t POPUP_MAX_X = 208;

// base + r(600).
std::int32_t delay(std::int64_t base) {
  return static_cast<std::int32_t>(base + rng::below(0, DELAY_SPREAD));
}

}  // namespace

// A flyer at height y, waiting for its first appearance.
BonusFlyer::BonusFlyer(float height) : y(height), countdown(delay(FIRST_DELAY)) {}

// Hides the flyer and its pop-up and restarts the long countdown.
void BonusFlyer::rearm() {
  popup_on = 0;
  active = false;
  countdown = delay(REARM_DELAY);
}

// One tick of play.
void BonusFlyer::step(bool season_active) {
  if (popup_on == 1) {
    popup_timer -= 1;
    if (popup_timer <= 0) popup_on = 0;
  }
  if (active) {
    x += vx * SPEED;
    if (x < LEFT_EXIT || x > RIGHT_EXIT) {
      active = false;
      countdown = delay(REARM_DELAY);
    }
    return;
  }
  if (!season_active) return;
  countdown -= 1;
  if (countdown > 0) return;
  active = true;
  if (rng::coin()) {
    x = LEFT_ENTRY;
    vx = 1.0f;
  } else {
    x = RIGHT_ENTRY;
    vx = -1.0f;
  }
}

// Strict overlap with the 16 x 7 box of an active flyer.
bool BonusFlyer::touches(float ox, float oy, float w, float h) const {
  return active && ox < x + WIDTH && x < ox + w && oy < y + HEIGHT && y < oy + h;
}

// The flyer was hit.
void BonusFlyer::catch_flyer(std::uint32_t points, Sound& sound) {
  popup_on = 1;
  popup_x = x;
  popup_points = points;
  popup_timer = POPUP_TICKS;
  active = false;
  countdown = delay(REARM_DELAY);
  sound.play(Sfx::bonus);
}

// Draws the flyer and its pop-up in the theme's accent colour.
void BonusFlyer::draw(Canvas& canvas, const Theme& theme) const {
  const Colour accent = theme.accent();
  const std::int32_t top = saturate_cast<std::int32_t>(y);
  if (active) {
    const PatternRows7& rows = theme.saucer_rows ? *theme.saucer_rows : DEFAULT_SAUCER_ROWS;
    canvas.draw_pattern(rows, round_saturate<std::int32_t>(x), top, 1, accent);
  }
  if (popup_on == 1 && popup_points != 0) {
    const std::int64_t cx = std::clamp<std::int64_t>(
        std::int64_t(saturate_cast<std::int32_t>(popup_x)) + POPUP_OFFSET, POPUP_MIN_X,
        POPUP_MAX_X);
    canvas.draw_text(std::to_string(popup_points), static_cast<std::int32_t>(cx), top, 1, accent,
                     Align::centre);
  }
}
