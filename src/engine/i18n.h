// Translation of the program's French source texts into the current language (French, English
// or Spanish). The language is settled once per process: the program and the embedding library
// settle it at start-up from ZUVO_LANG or the user's preferred UI languages (detect_language,
// with what the platform reads); a process that settles nothing translates into English. It is
// read-only afterwards, so any thread may translate.
#pragma once
#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/env.h"

enum class Language : std::uint8_t { french = 0, english = 1, spanish = 2 };

// One row of the translation table; the French text is the key.
struct TranslationRow {
  std::string_view french;
  std::string_view english;
  std::string_view spanish;
};

// The game titles, which read the same in every language and have no row in the table.
inline constexpr std::array<std::string_view, 8> UNTRANSLATED_TITLES = {
    "INVADERS", "ZUVONOID", "PING", "ZUVRIS", "ZUVO-MAN", "ZUVOTRON", "FLAPPY ZUVO", "2048"};

// The whole translation table (337 rows), in its fixed order.
std::span<const TranslationRow> translation_table();

// Asks the system for the user's first preferred UI language tag (on Linux the locale variables,
// read through env); nullopt when there is none.
using PreferredLanguage = std::optional<std::string> (*)(EnvReader env);

// The current language: the one settled, or English when nothing settled it before this call.
Language language();
// Settles the process's language; only the first call of this or of language() counts, from any
// thread, so that the language never changes while the program runs.
void settle_language(Language lang);
// Detects the language from ZUVO_LANG (read through env), else from the preferred UI language
// (only asked when ZUVO_LANG decides nothing).
Language detect_language(EnvReader env, PreferredLanguage preferred);
// The language a tag names (fr..., es..., anything else english); nullopt tag means none found.
Language language_from_tag(std::optional<std::string_view> tag);

// The translation of key in the given language; the key itself when no row matches.
std::string translate(std::string_view key, Language lang);
// The translation of key in the current language, as a new string.
std::string tr(std::string_view key);
// Replaces the first "{}" of s, searched from its start, by each argument in turn; extra arguments
// are ignored and extra placeholders stay.
std::string fill_placeholders(std::string s, std::initializer_list<std::string_view> args);

namespace i18n_detail {

// The text form of one tr_fmt argument: numbers in decimal, texts as they are.
template <typename T>
std::string text_form(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
  } else {
    return std::string(std::string_view(v));
  }
}

}  // namespace i18n_detail

// translate(key, lang) with its "{}" placeholders filled in order by the arguments' text forms.
template <typename... Args>
std::string tr_fmt_as(Language lang, std::string_view key, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> texts = {i18n_detail::text_form(args)...};
  std::string s = translate(key, lang);
  for (const std::string& t : texts) s = fill_placeholders(std::move(s), {t});
  return s;
}

// tr(key) with its "{}" placeholders filled in order by the arguments' text forms.
template <typename... Args>
std::string tr_fmt(std::string_view key, const Args&... args) {
  return tr_fmt_as(language(), key, args...);
}
