// See shot.h.
#include "app/shot.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "engine/png.h"
#include "engine/season.h"

namespace {

const std::vector<std::string> default_screens = {"menu", "title", "game", "hall", "settings", "nickname"};

// The length of the zlib stream of an image at scale s: header, stored blocks, checksum.
std::uint64_t zlib_length(std::uint64_t s) {
  const std::uint64_t raw = (1 + 1440 * s) * 270 * s;
  const std::uint64_t blocks = (raw + 65534) / 65535;
  return 2 + raw + 5 * blocks + 4;
}

// Writes the bytes to the file, replacing it; the error's description on failure.
std::optional<std::string> write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (out) out.close();
  if (!out) return path.string() + ": " + std::strerror(errno ? errno : EIO);
  return std::nullopt;
}

// Writes the file on a thread of its own (here, when no thread can start); the future gives
// write_file's answer. The bytes must stay as they are until then.
std::future<std::optional<std::string>> start_write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  try {
    return std::async(std::launch::async, write_file, path, std::cref(bytes));
  } catch (const std::system_error&) {
    std::promise<std::optional<std::string>> done;
    done.set_value(write_file(path, bytes));
    return done.get_future();
  }
}

// The whole run, as run_screenshots; a failed allocation throws std::bad_alloc.
std::optional<std::string> take_screenshots(const std::vector<std::string>& args, const std::filesystem::path& data_folder,
                                            AppServices services) {
  if (args.empty()) return std::string("dossier");
  if (args[0].empty()) return std::string("dossier refusé (chemin vide) : \"\"");
  const std::filesystem::path folder = args[0];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return folder.string() + ": " + ec.message();
  std::vector<std::string> names(args.begin() + 1, args.end());
  if (names.empty()) names = default_screens;
  for (const auto& name : names)
    if (auto why = bad_screen_name(name)) return why;

  const std::optional<std::string> scale_text = read_variable(services.env, "ZUVO_SHOT_SCALE");
  const std::int32_t scale = shot_scale(scale_text ? scale_text->c_str() : nullptr);
  if (scale > max_shot_scale())
    return "ZUVO_SHOT_SCALE " + std::to_string(scale) + " : image trop grande pour un fichier PNG (au plus " +
           std::to_string(max_shot_scale()) + ")";
  const std::int32_t width = 480 * scale, height = 270 * scale;

  App app(data_folder, std::move(services));
  // One zeroed picture serves every image (present writes every pixel), and two file buffers
  // take turns: each image's file is written on a thread of its own while the next image is
  // made. The writes still come one at a time and in order, and a failed one stops the run
  // before the next file, as if each were written at once.
  std::vector<Colour> pixels(std::size_t(width) * std::size_t(height), 0);
  std::array<std::vector<std::uint8_t>, 2> file_bytes;
  std::future<std::optional<std::string>> writing;
  const auto written = [&]() -> std::optional<std::string> { return writing.valid() ? writing.get() : std::nullopt; };
  std::size_t image = 0;
  for (Season season : ALL_SEASONS) {
    for (const auto& name : names) {
      app.setup_screenshot(name, season);
      app.draw();
      app.canvas.present(pixels.data(), pixels.size(), width, height, app.settings.crt);
      std::vector<std::uint8_t>& bytes = file_bytes[image++ % file_bytes.size()];
      const auto err = encode_png_into(bytes, pixels, width, height);
      if (auto write_err = written()) return write_err;
      if (err) return std::string(png_error_text(*err));
      writing = start_write(folder / (std::string(season_key(season)) + "-" + name + ".png"), bytes);
    }
  }
  return written();
}

}  // namespace

std::int32_t shot_scale(const char* text) {
  constexpr std::int32_t fallback = 3;
  if (!text || !*text) return fallback;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!*p) return fallback;
  std::int64_t value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return fallback;
    value = value * 10 + (*p - '0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return fallback;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return fallback;
  return value < 1 ? 1 : std::int32_t(value);
}

std::int32_t max_shot_scale() {
  std::int32_t s = 1;
  while (zlib_length(std::uint64_t(s) + 1) <= std::uint64_t(std::numeric_limits<std::int32_t>::max())) ++s;
  return s;
}

std::optional<std::string> bad_screen_name(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "nom d'écran refusé (séparateur de chemin) : " + name;
  return std::nullopt;
}

std::optional<std::string> run_screenshots(const std::vector<std::string>& args, const std::filesystem::path& data_folder,
                                           AppServices services) {
  // Any allocation of the run may fail, the App's, the picture's, a file's bytes or a writer
  // thread's: each stops it with the PNG writer's own message. The file being written when one
  // fails is finished first (the unwinding waits for its thread), like the files before it.
  try {
    return take_screenshots(args, data_folder, std::move(services));
  } catch (const std::bad_alloc&) {
    return std::string(png_error_text(PngError::out_of_memory));
  }
}
