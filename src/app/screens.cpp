// The screens of the cabinet: drawing every screen and the input of every screen but the game.
// So far only the game itself is drawn, in its viewport; the title menu, the in-game frame, the
// hall of fame, the nickname entry, the settings list and the update pop-up come here.
#include "app.h"

void App::screen_input(const Input& /*input*/) {}

void App::draw() {
  canvas.reset_viewport();
  canvas.clear();
  if (!screen.is<Screen::Playing>() || !game) return;
  canvas.set_viewport(VIEWPORT_X, VIEWPORT_Y, VIEWPORT_WIDTH, VIEWPORT_HEIGHT);
  game->render(canvas, theme, sound.muted);
  canvas.reset_viewport();
}
