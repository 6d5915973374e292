// See sdl_window.h.
#include "platform/sdl_window.h"

#include "engine/gfx.h"

namespace platform {
namespace {

// The window icon: a small invader in the score yellow on a transparent ground, 16×16.
constexpr const char* icon_rows[16] = {
    "................", "................", "...#........#...", "....#......#....",
    "...##########...", "..###.####.###..", ".##############.", ".#.##########.#.",
    ".#.#........#.#.", "....##....##....", "................", "................",
    "................", "................", "................", "................",
};

SDL_Surface* make_icon() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<std::uint32_t*>(s->pixels);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      px[y * (s->pitch / 4) + x] = icon_rows[y][x] == '#' ? 0xFFFFE14Au : 0x00000000u;
  return s;
}

}  // namespace

std::optional<std::pair<int, int>> primary_monitor_size() {
  SDL_Rect r;
  if (SDL_GetDisplayBounds(0, &r) != 0) return std::nullopt;
  return std::pair{r.w, r.h};
}

bool is_rgb888(const SDL_Surface* s) {
  if (!s || !s->format || s->format->BytesPerPixel != 4) return false;
  const SDL_PixelFormat* f = s->format;
  return f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu && s->pitch >= 4 * s->w && s->pitch % 4 == 0;
}

std::variant<std::unique_ptr<Window>, std::string> Window::open(std::uint32_t scale) {
  // The canvas is drawn into the window surface in software either way; SDL's native framebuffer
  // shows it without an OpenGL texture and without loading a GL driver at all. Idle on the title
  // screen at 1920×1080 under Xvfb with Mesa's software driver, measured over 10 s: 69% of a core,
  // 131 MB resident and 19 threads through the texture; 10%, 33 MB and 2 threads this way. The
  // user's own SDL_FRAMEBUFFER_ACCELERATION still wins.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  const int w = int(std::min<std::uint64_t>(480ull * scale, 16384));
  const int h = int(std::min<std::uint64_t>(270ull * scale, 16384));
  SDL_Window* sw = SDL_CreateWindow("Zuvo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!sw) return std::string("fenêtre: ") + SDL_GetError();
  std::unique_ptr<Window> win(new Window(sw));
  SDL_SetWindowMinimumSize(sw, 480, 270);
  if (SDL_Surface* icon = make_icon()) {
    SDL_SetWindowIcon(sw, icon);
    SDL_FreeSurface(icon);
  }
  if (auto err = win->fetch_surface()) return *err;
  return win;
}

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
}

std::optional<std::string> Window::fetch_surface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return std::string("surface: ") + SDL_GetError();
  if (!is_rgb888(surface_)) {
    const char* name = surface_->format ? SDL_GetPixelFormatName(surface_->format->format) : "?";
    surface_ = nullptr;
    return std::string("surface: pixel format ") + name + " is not 32-bit 0x00RRGGBB";
  }
  return std::nullopt;
}

std::optional<std::string> Window::present(const Canvas& canvas, bool crt) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0 || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return std::nullopt;
  if (!surface_ || surface_->w != w || surface_->h != h) {
    if (auto err = fetch_surface()) return err;
  }
  w = surface_->w;
  h = surface_->h;
  if (w <= 0 || h <= 0) return std::nullopt;
  const bool locked = SDL_MUSTLOCK(surface_);
  if (locked && SDL_LockSurface(surface_) != 0) return std::string("surface: ") + SDL_GetError();
  const std::int32_t pitch = surface_->pitch / 4;
  const std::size_t count = std::size_t(pitch) * std::size_t(h);
  canvas.present(static_cast<Colour*>(surface_->pixels), count, w, h, pitch, crt);
  if (locked) SDL_UnlockSurface(surface_);
  if (SDL_UpdateWindowSurface(window_) != 0) surface_ = nullptr;  // fetched again next frame
  return std::nullopt;
}

void Window::set_fullscreen(bool on) {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (on && !fullscreen) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    windowed_size_ = std::pair{w, h};
  }
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!on && windowed_size_) {
    // SDL takes the window for the size of the monitor from the moment it goes fullscreen. A window
    // manager gives the window that size and, on the way back, its old one, and SDL hears of both.
    // Without a window manager the window never leaves its size, nothing tells SDL so, and every
    // frame would go on being drawn for the monitor, cropped in the window. Setting the old size
    // again makes SDL take it (and changes nothing where a window manager restored it already).
    SDL_SetWindowSize(window_, windowed_size_->first, windowed_size_->second);
    windowed_size_.reset();
  }
  surface_ = nullptr;
}

}  // namespace platform
