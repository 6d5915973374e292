// Language choice, lookup and placeholder filling for the translation table.
#include "engine/i18n.h"

#include <mutex>

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "base/utf8.h"

namespace {

// The process's language, written once under the flag.
std::once_flag language_settled;
Language current_language = Language::english;

// Unicode lower-casing of a UTF-8 tag.
std::string lower_case(std::string_view tag) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(tag.data(), static_cast<std::int32_t>(tag.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

// The language a tag names.
Language language_from_tag(std::optional<std::string_view> tag) {
  if (!tag) return Language::english;
  const std::string lower = lower_case(*tag);
  if (lower.size() <= 1) return Language::english;
  if (lower.compare(0, 2, "fr") == 0) return Language::french;
  if (lower.compare(0, 2, "es") == 0) return Language::spanish;
  return Language::english;
}

// Detects the language from ZUVO_LANG, else from the preferred UI languages.
Language detect_language(EnvReader env, PreferredLanguage preferred) {
  std::optional<std::string> forced = read_variable(env, "ZUVO_LANG");
  if (forced && utf8::valid(*forced)) return language_from_tag(*forced);
  std::optional<std::string> tag = preferred ? preferred(env) : std::nullopt;
  if (!tag) return Language::english;
  return language_from_tag(*tag);
}

// Settles the language unless it is settled already.
void settle_language(Language lang) {
  std::call_once(language_settled, [lang] { current_language = lang; });
}

// The settled language; English from now on when none was settled.
Language language() {
  std::call_once(language_settled, [] { current_language = Language::english; });
  return current_language;
}

// The translation of key in the given language; the key itself when no row matches.
std::string translate(std::string_view key, Language lang) {
  if (lang == Language::french) return std::string(key);
  for (const TranslationRow& row : translation_table()) {
    if (row.french.size() != key.size() || row.french != key) continue;
    return std::string(lang == Language::english ? row.english : row.spanish);
  }
  return std::string(key);
}

// The translation of key in the current language.
std::string tr(std::string_view key) { return translate(key, language()); }

// Fills the "{}" placeholders of s in order, each search from the start of the current text.
std::string fill_placeholders(std::string s, std::initializer_list<std::string_view> args) {
  for (std::string_view arg : args) {
    const std::size_t at = s.find("{}");
    if (at == std::string::npos) continue;
    s.replace(at, 2, arg);
  }
  return s;
}
