// Nickname cleaning with ICU's character properties, the process identity and the worker threads.
#include "online/online.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/utf8.h"
#include "online/api.h"
#include "online/registration.h"
#include "online/sync.h"

namespace {

// Nicknames are 2 to 16 code points long.
constexpr std::size_t nickname_min_chars = 2;
constexpr std::size_t nickname_max_chars = 16;

// Starts a detached thread; a system that cannot start one stops the program.
template <class F, class... Args>
void spawn_or_stop(F&& f, Args&&... args) {
  try {
    std::thread(std::forward<F>(f), std::forward<Args>(args)...).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "thread : %s\n", e.what());
    std::abort();
  }
}

}  // namespace

// ---- workers ----

OnlineWorkers OnlineWorkers::threads() { return threads(WebService{}); }

OnlineWorkers OnlineWorkers::threads(const WebService& service) {
  OnlineWorkers w;
  w.start_sync = [service](SyncRequest r) { spawn_or_stop(sync_thread, std::move(r), service); };
  w.start_registration = [service](RegisterRequest r) { spawn_or_stop(registration_thread, std::move(r), service); };
  return w;
}

OnlineWorkers OnlineWorkers::none() { return OnlineWorkers{}; }

// ---- nicknames ----

bool is_nickname_char(char32_t c) {
  if (c == U' ' || c == U'.' || c == U'-' || c == U'_') return true;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::string normalize_nickname(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  // Bad bytes read as U+FFFD, which is no white space: they stay in their word as they are.
  utf8::for_each(text, utf8::Bad::replace, [&](char32_t c, std::string_view bytes) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
      flush();
    } else {
      word.append(bytes);
    }
  });
  flush();
  return out;
}

bool is_valid_nickname(std::string_view text) {
  if (text.size() > nickname_max_chars * 4) return false;  // more bytes than 16 code points can take
  std::size_t count = 0;
  bool allowed = true;
  const bool well_formed = utf8::for_each(text, utf8::Bad::refuse, [&](char32_t c, std::string_view) {
    allowed = allowed && is_nickname_char(c);
    ++count;
  });
  return well_formed && allowed && count >= nickname_min_chars && count <= nickname_max_chars;
}

std::string nickname_fold(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// ---- identity ----

void IdentityCell::set(std::optional<Identity> value) {
  std::lock_guard<std::mutex> guard(lock_);
  value_ = std::move(value);
}

std::optional<Identity> IdentityCell::get() const {
  std::lock_guard<std::mutex> guard(lock_);
  return value_;
}

IdentityCell& IDENTITY = *new IdentityCell();
