// Tests of the translation table, the lookup, placeholder filling and the language choice.
#include "engine/i18n.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/utf8.h"
#include "engine/gfx.h"
#include "platform/language.h"
#include "support/environment.h"

namespace {

std::size_t count_placeholders(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
  return n;
}

// The row count is pinned at 337, so adding or removing a row means changing this number. The
// French column is the key, and a failed set insert means a duplicate. Each column must hold as
// many placeholders as the key so that the same arguments fill every language.
TEST(TranslationTable, HasUniqueNonEmptyRowsWithMatchingPlaceholders) {
  const auto table = translation_table();
  ASSERT_EQ(table.size(), 337u);
  std::set<std::string_view> keys;
  for (const TranslationRow& row : table) {
    // Tags every failure inside this loop with the row's French key.
    SCOPED_TRACE(std::string(row.french));
    EXPECT_TRUE(keys.insert(row.french).second) << "duplicate key";
    EXPECT_FALSE(row.english.empty());
    EXPECT_FALSE(row.spanish.empty());
    EXPECT_EQ(count_placeholders(row.english), count_placeholders(row.french));
    EXPECT_EQ(count_placeholders(row.spanish), count_placeholders(row.french));
    EXPECT_TRUE(utf8::valid(row.french));
    EXPECT_TRUE(utf8::valid(row.english));
    EXPECT_TRUE(utf8::valid(row.spanish));
  }
}

TEST(TranslationTable, EveryCharacterHasItsOwnGlyph) {
  for (const TranslationRow& row : translation_table()) {
    for (std::string_view column : {row.french, row.english, row.spanish}) {
      // The placeholders are filled before the text is drawn.
      std::string text(column);
      // Each search restarts from the start of the shrinking text, so a pair that forms after an
      // erase is removed too: "{{}}" loses its inner "{}", becomes "{}", and then ends empty.
      for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}"))
        text.erase(at, 2);
      // A character the font has no cell for would be drawn as the fallback question mark, so
      // every character of every column must be in the map.
      font::for_each_cell(text, [&](char32_t c) {
        EXPECT_TRUE(font::in_map(c)) << "U+" << std::hex << std::uint32_t(c) << " in \"" << text
                                     << "\" falls back to the question mark";
      });
    }
  }
}

// Titles are shown as they are in every language, so no row may use one as its key; every title is
// checked against every row.
TEST(TranslationTable, GameTitlesHaveNoRow) {
  for (std::string_view title : UNTRANSLATED_TITLES) {
    for (const TranslationRow& row : translation_table()) EXPECT_NE(row.french, title);
  }
}

TEST(Translate, LooksUpExactBytesOnly) {
  struct Case {
    const char* key;
    Language lang;
    const char* want;
  };
  // Lookup matches the exact bytes of the key: "Pause" differs in case from "PAUSE", and the menu
  // hint with one space more or less misses its row. A miss, like "PING" or the empty key, returns
  // the key unchanged, and French returns the key itself.
  const Case cases[] = {
      {"PAUSE", Language::french, "PAUSE"},
      {"ÉCHECS", Language::french, "ÉCHECS"},
      {"PAUSE", Language::english, "PAUSE"},
      {"PAUSE", Language::spanish, "PAUSA"},
      {"ÉCHECS", Language::english, "CHESS"},
      {"ÉCHECS", Language::spanish, "AJEDREZ"},
      {"PING", Language::english, "PING"},
      {"Pause", Language::english, "Pause"},
      {"↑↓ CHOISIR   ENTRÉE VALIDER", Language::english, "↑↓ CHOOSE   ENTER SELECT"},
      {"↑↓ CHOISIR    ENTRÉE VALIDER", Language::english, "↑↓ CHOISIR    ENTRÉE VALIDER"},
      {"↑↓ CHOISIR  ENTRÉE VALIDER", Language::spanish, "↑↓ CHOISIR  ENTRÉE VALIDER"},
      {"{} GAGNE", Language::spanish, "GANA {}"},
      {"« {} » EST DÉJÀ PRIS", Language::english, "\"{}\" IS TAKEN"},
      {"Noël", Language::spanish, "Navidad"},
      {"", Language::english, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.key, c.lang), c.want) << c.key;
}

TEST(TrFmt, FillsPlaceholdersInOrderFromTheStart) {
  EXPECT_EQ(tr_fmt_as(Language::english, "VOUS AVEZ LA VERSION {} ({})", "1.1.0", 18),
            "YOU HAVE VERSION 1.1.0 (18)");
  // Translation comes first and filling second, so the Spanish form moves the value and adds its
  // own opening mark.
  EXPECT_EQ(tr_fmt_as(Language::spanish, "{} GAGNE !", std::string("ANA")), "¡GANA ANA!");
  // Each search starts at the beginning, so a "{}" inside the first value takes the second.
  EXPECT_EQ(tr_fmt_as(Language::french, "ZUVO {} ({})", "a{}b", 7), "ZUVO a7b ({})");
  // Extra arguments are ignored; missing ones leave the placeholder.
  EXPECT_EQ(tr_fmt_as(Language::french, "VAGUE {}", 3, 4, "x"), "VAGUE 3");
  // Only one argument for two placeholders: the first is filled and the second stays as written.
  EXPECT_EQ(tr_fmt_as(Language::english, "{} VILLES   {} MISSILES", 2), "2 CITIES   {} MISSILES");
  // The value is written with its own sign after the key's literal plus.
  EXPECT_EQ(tr_fmt_as(Language::french, "+{} PTS", -5), "+-5 PTS");
  // A value above the signed 32-bit range is still written as unsigned.
  EXPECT_EQ(tr_fmt_as(Language::french, "BONUS {}", std::uint32_t{4000000000u}), "BONUS 4000000000");
  // The current-language form agrees with the explicit one.
  EXPECT_EQ(tr_fmt("VAGUE {}", 2), tr_fmt_as(language(), "VAGUE {}", 2));
}

TEST(LanguageChoice, FromTag) {
  // The cases show that the first two letters decide, in either case: "FR", "fr_FR.UTF-8" and
  // "French" all give French. A single letter, a non-ASCII tag, an unknown language and an absent
  // tag all give English.
  const std::pair<const char*, Language> cases[] = {
      {"es", Language::spanish},          {"", Language::english},
      {"de", Language::english},          {"FR", Language::french},
      {"fr-CA", Language::french},        {"es-419", Language::spanish},
      {"C", Language::english},           {"fr_FR.UTF-8", Language::french},
      {"French", Language::french},       {"en-GB", Language::english},
      {"de-DE", Language::english},       {"pt", Language::english},
      {"f", Language::english},           {"ES_es", Language::spanish},
      {"ÉS", Language::english},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(language_from_tag(tag), want) << '"' << tag << '"';
  EXPECT_EQ(language_from_tag(std::nullopt), Language::english);
}

// A fake environment for the locale variables.
std::map<std::string, std::string> g_env;
// An absent name gives no value, while a name set to "" gives an empty string, so the two cases
// stay distinct.
std::optional<std::string> fake_env(const char* name) {
  auto it = g_env.find(name);
  if (it == g_env.end()) return std::nullopt;
  return it->second;
}

TEST(LanguageChoice, PreferredUiLanguageOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> want;
  };
  // Precedence runs LANGUAGE, then LC_ALL, then LC_MESSAGES, then LANG. LANGUAGE yields only its
  // first colon-separated entry, and an empty value or empty first entry (":es") passes to the
  // next variable rather than to "es". An empty or non-UTF-8 LC_ALL is passed over too. "C" comes
  // back unchanged; mapping it to English is left to language_from_tag.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"LANG", "fr_FR.UTF-8"}}, "fr_FR.UTF-8"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "es_ES"}}, "es_ES"},
      {{{"LANG", "fr_FR"}, {"LC_MESSAGES", "es_ES"}, {"LC_ALL", "de_DE"}}, "de_DE"},
      {{{"LANG", "fr_FR"}, {"LC_ALL", "de_DE"}, {"LANGUAGE", "es:en:fr"}}, "es"},
      {{{"LANG", "fr_FR"}, {"LANGUAGE", ""}}, "fr_FR"},
      {{{"LANG", "fr_FR"}, {"LANGUAGE", ":es"}}, "fr_FR"},
      {{{"LANG", "es_ES"}, {"LC_ALL", ""}}, "es_ES"},
      {{{"LANG", "es_ES"}, {"LC_ALL", "\xff\xfe"}}, "es_ES"},
      {{{"LANG", "C"}}, "C"},
  };
  for (const Case& c : cases) {
    // fake_env reads this global, so it is cleared after the loop to keep later tests from seeing
    // these values.
    g_env = c.env;
    EXPECT_EQ(platform::preferred_ui_language(fake_env), c.want);
  }
  g_env.clear();
}

// An entry that is not well-formed UTF-8 is passed over, at the edges of each byte range.
TEST(LanguageChoice, EntriesThatAreNotUtf8ArePassedOver) {
  const std::pair<std::string, bool> cases[] = {
      {"fr\xC2\x80\xDF\xBF", true},
      {"fr\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
      {"fr\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
      {"fr\x80", false},
      {"fr\xC0\x80", false},
      {"fr\xC1\xBF", false},
      {"fr\xC2", false},
      {"fr\xC2\x7F", false},
      {"fr\xE0\x9F\xBF", false},
      {"fr\xE0\xA0", false},
      {"fr\xED\xA0\x80", false},
      {"fr\xF0\x8F\xBF\xBF", false},
      {"fr\xF0\x90\x80", false},
      {"fr\xF4\x90\x80\x80", false},
      {"fr\xF5\x80\x80\x80", false},
      {"fr\xF8\x88\x80\x80\x80", false},
      {"fr\xFF", false},
  };
  for (const auto& [entry, ok] : cases) {
    EXPECT_EQ(utf8::valid(entry), ok) << entry;
    g_env = {{"LANG", "es_ES"}, {"LC_ALL", entry}};
    // LC_ALL wins only when its value is well-formed UTF-8; otherwise LANG answers.
    EXPECT_EQ(platform::preferred_ui_language(fake_env), ok ? entry : "es_ES") << entry;
  }
  g_env.clear();
}

// Counts the calls of the preferred-language source, which answers from the fake environment.
int g_preferred_calls = 0;
// Wraps the real lookup so the test can count how often detection consults the system source.
std::optional<std::string> counted_preferred(EnvReader env) {
  ++g_preferred_calls;
  return platform::preferred_ui_language(env);
}

TEST(LanguageChoice, DetectionReadsOnlyTheEnvironmentItIsGiven) {
  g_preferred_calls = 0;
  g_env = {{"ZUVO_LANG", "es"}, {"LANG", "fr_FR"}};
  EXPECT_EQ(detect_language(fake_env, counted_preferred), Language::spanish);
  // A ZUVO_LANG value that maps to a language settles the choice before the system source is
  // asked; without it, exactly one call follows.
  EXPECT_EQ(g_preferred_calls, 0);  // ZUVO_LANG decided: the system is not asked
  g_env = {{"LANG", "fr_FR"}};
  EXPECT_EQ(detect_language(fake_env, counted_preferred), Language::french);
  EXPECT_EQ(g_preferred_calls, 1);
  g_env.clear();
  // No environment and no system answer: English, whatever this process's variables say.
  EXPECT_EQ(detect_language(nullptr, nullptr), Language::english);
}

// Once the language is in use, settle_language has no effect: every later call of language()
// returns the first value.
TEST(LanguageChoice, SettledOnceForTheProcess) {
  const Language first = language();
  for (Language other : {Language::french, Language::english, Language::spanish}) {
    settle_language(other);
    EXPECT_EQ(language(), first);
  }
}

TEST(LanguageChoice, ZuvoLangWinsOverTheLocale) {
  test_support::EnvScope env;
  env.unset("LANGUAGE");
  env.unset("LC_ALL");
  env.unset("LC_MESSAGES");
  // This test uses the real process environment, restored by the scope. The other locale variables
  // are removed so that only LANG and ZUVO_LANG can decide.
  env.set("LANG", "fr_FR.UTF-8");
  const std::pair<const char*, Language> cases[] = {
      {"es", Language::spanish}, {"de", Language::english}, {"", Language::english},
      {"FR", Language::french},  {"fr-CA", Language::french}};
  for (const auto& [value, want] : cases) {
    env.set("ZUVO_LANG", value);
    EXPECT_EQ(detect_language(platform::read_env, platform::preferred_ui_language), want) << value;
  }
  env.unset("ZUVO_LANG");
  EXPECT_EQ(detect_language(platform::read_env, platform::preferred_ui_language), Language::french);
  env.set("ZUVO_LANG", "\xc3\x28");  // not valid UTF-8: the locale decides
  EXPECT_EQ(detect_language(platform::read_env, platform::preferred_ui_language), Language::french);
  env.unset("LANG");
  // With LANG gone and ZUVO_LANG still not UTF-8, nothing decides and English follows.
  EXPECT_EQ(detect_language(platform::read_env, platform::preferred_ui_language), Language::english);
}

// Unescapes the few escapes that appear in the program's string literals.
std::string unescape(const std::string& lit) {
  std::string out;
  for (std::size_t i = 0; i < lit.size(); ++i) {
    if (lit[i] == '\\' && i + 1 < lit.size()) {
      ++i;
      out += lit[i] == 'n' ? '\n' : lit[i];
    } else {
      out += lit[i];
    }
  }
  return out;
}

TEST(TranslationTable, EveryTextPassedToTrIsAKeyOrATitle) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(ZUVO_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  std::set<std::string, std::less<>> known;
  for (const TranslationRow& row : translation_table()) known.emplace(row.french);
  for (std::string_view t : UNTRANSLATED_TITLES) known.emplace(t);
  // Matches tr( or tr_fmt( at a word start followed by a string literal, whitespace and newlines
  // allowed, and captures the literal's body with its escapes. Calls whose first argument is not a
  // literal are not seen, and tr_fmt_as( fails the match because "(" must follow directly.
  const std::regex call(R"re(\btr(?:_fmt)?\(\s*"((?:[^"\\]|\\.)*)")re");
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    // Only regular .cpp and .h files are scanned; directories and other files are skipped before
    // counting.
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      const std::string key = unescape((*it)[1].str());
      EXPECT_TRUE(known.count(key)) << entry.path().lexically_relative(src) << ": \"" << key
                                    << "\" is not a key of the translation table";
    }
  }
  // Without this check, a tree with no sources would pass with nothing checked.
  EXPECT_GT(files, 0u);
}

}  // namespace
