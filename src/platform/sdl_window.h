// The SDL window: opening it at the monitor's scale, its 0x00RRGGBB pixel surface, presenting the
// canvas into it and switching fullscreen. Only the Runner uses it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Canvas;

namespace platform {

// The primary monitor's full size in pixels, or none when SDL cannot tell.
std::optional<std::pair<int, int>> primary_monitor_size();

// Whether a surface holds 32-bit 0x00RRGGBB pixels the canvas can be presented into.
bool is_rgb888(const SDL_Surface* surface);

class Window {
 public:
  // Opens the window "Zuvo" with a client area of 480·scale × 270·scale and the built-in icon, and
  // fetches its surface. The error is prefixed "fenêtre" or "surface" as the start-up requires.
  static std::variant<std::unique_ptr<Window>, std::string> open(std::uint32_t scale);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* handle() const { return window_; }
  std::uint32_t id() const { return SDL_GetWindowID(window_); }

  // Fetches the surface again at the next frame, after SDL reported a change of the window's size
  // or state (SDL drops the old surface when the size changes).
  void surface_changed() { surface_ = nullptr; }

  // Draws the canvas into the client area and shows it; a minimised window draws nothing.
  // An error ("surface: ...") when the surface cannot be had or has another pixel format.
  std::optional<std::string> present(const Canvas& canvas, bool crt);

  // Borderless fullscreen on the window's monitor, or windowed at the size it had before.
  void set_fullscreen(bool on);

 private:
  explicit Window(SDL_Window* w) : window_(w) {}
  std::optional<std::string> fetch_surface();

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // owned by SDL, valid until the next resize
  std::optional<std::pair<int, int>> windowed_size_;  // the size before fullscreen, while it lasts
};

}  // namespace platform
