// The season keys and names, and the choice of the season from the environment, the settings and
// the calendar.
#include "engine/season.h"

#include "base/utf8.h"

namespace {

constexpr std::array<std::string_view, SEASON_COUNT> KEYS = {
    "none", "newyear", "valentine", "aprilfools", "easter",
    "musicday", "bastille", "halloween", "christmas"};

constexpr std::array<std::string_view, SEASON_COUNT> NAMES = {
    "Aucun", "Nouvel An", "Saint-Valentin", "Poisson d'avril", "Pâques",
    "Fête de la musique", "14 Juillet", "Halloween", "Noël"};

}  // namespace

// The key of a season.
std::string_view season_key(Season s) {
  const auto i = static_cast<std::size_t>(s);
  return i < KEYS.size() ? KEYS[i] : std::string_view();
}

// The French display name of a season.
std::string_view season_name(Season s) {
  const auto i = static_cast<std::size_t>(s);
  return i < NAMES.size() ? NAMES[i] : std::string_view();
}

// The season number of an exact key, NOT_A_SEASON otherwise.
std::uint8_t parse_season(std::string_view key) {
  for (std::size_t i = 0; i < KEYS.size(); ++i) {
    if (KEYS[i] == key) return static_cast<std::uint8_t>(i);
  }
  return NOT_A_SEASON;
}

// The season from the environment value, the settings' text or the date, in that order.
Season choose_season(std::optional<std::string_view> env_season, std::string_view settings_season,
                     CalendarDate today) {
  if (env_season && utf8::valid(*env_season)) {
    const std::uint8_t s = parse_season(*env_season);
    if (s != NOT_A_SEASON) return static_cast<Season>(s);
  }
  const std::uint8_t s = parse_season(settings_season);
  if (s != NOT_A_SEASON) return static_cast<Season>(s);
  return season_for_date(today);
}

// choose_season with ZUVO_SEASON read now and today's local date.
Season current_season(std::string_view settings_season, EnvReader env) {
  const std::optional<std::string> value = read_variable(env, "ZUVO_SEASON");
  std::optional<std::string_view> view;
  if (value) view = *value;
  return choose_season(view, settings_season, local_today());
}
