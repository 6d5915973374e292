// The embedding library through its C entry points only, as a host sees it: each test gets its
// own data folder, and the audio output is missing (an unknown SDL driver) unless a test asks
// for SDL's silent dummy device. What the App does is read back through the entry points, the
// pictures they render and the files they leave in the data folder.
#include "embed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/stored.h"
#include "engine/input.h"
#include "online/online.h"
#include "support/environment.h"
#include "support/fake_service.h"
#include "support/temp_folder.h"

extern "C" int embed_c_smoke(const char* data_folder);

namespace {

namespace fs = std::filesystem;

constexpr std::size_t W = 480, H = 270;
constexpr std::uint32_t UNTOUCHED = 0xDEADBEEF;

// Button numbers as the host passes them.
constexpr std::uint32_t num(Button b) { return std::uint32_t(b); }

class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("ZUVO_DATA", folder_.c_str());
    env_.set("SDL_AUDIODRIVER", "zuvo-no-such-driver");
    env_.unset("ZUVO_FAKE_HALL");
    env_.unset("ZUVO_SEASON");
  }
  void TearDown() override {
    for (EmbeddedApp* a : apps_) embed_free(a);
    apps_.clear();
  }

  // A new App on the test's folder, released at the end of the test.
  EmbeddedApp* create() {
    EmbeddedApp* a = embed_create(folder_.c_str());
    apps_.push_back(a);
    return a;
  }
  // Releases an App made by create() before the end of the test.
  void release(EmbeddedApp* a) {
    apps_.erase(std::remove(apps_.begin(), apps_.end(), a), apps_.end());
    embed_free(a);
  }
  // Writes a player file into the folder before the App is made.
  void store(const Stored& s) {
    fs::create_directories(folder_);
    ASSERT_TRUE(save_stored(s, arcade_path(folder_)));
  }
  // The player file as the App left it.
  Stored stored() { return load_stored(arcade_path(folder_)).value(); }
  // A profile with a nickname, so the App opens on the title screen.
  static Stored named(const std::string& nickname, std::vector<std::string> known = {}) {
    Stored s;
    s.player = Uuid::new_v4().value();
    s.nickname = nickname;
    s.known = known.empty() ? std::vector<std::string>{nickname} : std::move(known);
    return s;
  }

  static void press(EmbeddedApp* a, Button b, bool repeat = false) {
    embed_button(a, num(b), true, repeat);
    embed_tick(a);
  }
  static void tap(EmbeddedApp* a, Button b) {
    press(a, b);
    embed_button(a, num(b), false, false);
  }
  static std::string nickname_text(EmbeddedApp* a) {
    char buf[128];
    const std::size_t n = embed_get_nickname_text(a, buf, sizeof buf);
    return std::string(buf, n);
  }
  static std::vector<std::uint32_t> render(EmbeddedApp* a, std::uint32_t scale = 1) {
    const std::size_t k = scale == 0 ? 1 : scale;
    std::vector<std::uint32_t> px(W * k * H * k, UNTOUCHED);
    embed_render(a, scale, px.data());
    return px;
  }

  test_support::TempFolder tmp_{"embed"};
  fs::path folder_ = tmp_ / "data";  // made by the App
  std::vector<EmbeddedApp*> apps_;
  // The Apps read the process environment; what a test set is put back once their workers ended.
  test_support::EnvScope env_;
};

TEST_F(EmbedTest, AHostWrittenInCDrivesTheApp) {
  EXPECT_EQ(embed_c_smoke((folder_ / "from c").c_str()), 0);
}

TEST_F(EmbedTest, CreateMakesTheFolderAndAFreshProfileOpensTheNicknameScreen) {
  folder_ /= "deep/er";
  EmbeddedApp* a = create();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_TRUE(fs::exists(arcade_path(folder_)));  // written at every start
  EXPECT_EQ(embed_nickname_state(a), 2u + 8u);
  EXPECT_EQ(embed_width(), 480u);
  EXPECT_EQ(embed_height(), 270u);
  EXPECT_EQ(embed_create(nullptr), nullptr);
}

TEST_F(EmbedTest, AFolderThatCannotBeMadeStillGivesAnApp) {
  fs::create_directories(folder_);
  { std::FILE* f = std::fopen((folder_ / "file").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  EmbeddedApp* a = embed_create((folder_ / "file" / "below").c_str());
  ASSERT_NE(a, nullptr);
  embed_tick(a);
  EXPECT_EQ(embed_nickname_state(a), 10u);
  embed_free(a);
}

TEST_F(EmbedTest, FreeSavesTheSettings) {
  EmbeddedApp* a = create();
  fs::remove(folder_ / "settings.json");
  release(a);
  EXPECT_TRUE(fs::exists(folder_ / "settings.json"));
  embed_free(nullptr);
}

// ---- buttons ----

TEST_F(EmbedTest, ARepeatedActionIsHeldButNotPressed) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  ASSERT_EQ(embed_nickname_state(a), 4u);
  press(a, Button::action, true);
  EXPECT_EQ(embed_nickname_state(a), 4u) << "a repeat started the game";
  embed_button(a, num(Button::action), false, false);
  press(a, Button::action);
  EXPECT_EQ(embed_nickname_state(a), 1u);
}

TEST_F(EmbedTest, RepeatedDirectionsArePressesEachTime) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  // Down five times from the first game reaches the hall of fame entry.
  press(a, Button::down);
  for (int i = 0; i < 4; ++i) press(a, Button::down, true);
  tap(a, Button::confirm);
  EXPECT_EQ(embed_nickname_state(a), 0u) << "the hall of fame should show";
}

TEST_F(EmbedTest, PressedLastsOneTickWhileHeldStays) {
  EmbeddedApp* a = create();
  embed_text_input(a, "ABCD");
  press(a, Button::erase);  // erase stays held from here on
  for (int i = 0; i < 5; ++i) embed_tick(a);
  EXPECT_EQ(nickname_text(a), "ABC");
}

TEST_F(EmbedTest, ButtonsAbove16DoNothing) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  for (std::uint32_t b : {17u, 31u, 32u, 1000u, 0xFFFFFFFFu}) {
    embed_button(a, b, true, false);
    embed_tick(a);
    embed_button(a, b, false, false);
  }
  EXPECT_EQ(embed_nickname_state(a), 4u);
}

TEST_F(EmbedTest, ErasingRepeatsOnTheNicknameScreen) {
  EmbeddedApp* a = create();
  embed_text_input(a, "ABCD");
  embed_tick(a);
  ASSERT_EQ(nickname_text(a), "ABCD");
  press(a, Button::erase);
  press(a, Button::erase, true);
  EXPECT_EQ(nickname_text(a), "AB");
}

// ---- typed text ----

TEST_F(EmbedTest, TypedTextReachesTheNextTickWithoutControlCharacters) {
  EmbeddedApp* a = create();
  embed_text_input(a, "Jo\t\x7F");
  embed_text_input(a, "\xC2\x85\xC3\xA9!");  // U+0085 is a control character
  EXPECT_EQ(nickname_text(a), "") << "text waits for the tick";
  embed_tick(a);
  EXPECT_EQ(nickname_text(a), "Jo\xC3\xA9");
  embed_tick(a);
  EXPECT_EQ(nickname_text(a), "Jo\xC3\xA9") << "the typed text was not cleared";
  embed_text_input(a, nullptr);
  embed_tick(a);
  EXPECT_EQ(nickname_text(a), "Jo\xC3\xA9");
}

// ---- nickname screen text ----

TEST_F(EmbedTest, SetNicknameTextFilters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ÉCOLE 42.-_!", "ÉCOLE 42.-_"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
      {"aé東京٣", "aé東京٣"},  // any script, case kept
      {"A\xFF" "B\xC3", "AB"},  // bad bytes read as U+FFFD, which is dropped and not counted
      {"<tab>\t@#", "tab"},
      {"", ""},
  };
  EmbeddedApp* a = create();
  for (const Case& c : cases) {
    embed_set_nickname_text(a, c.in);
    EXPECT_EQ(nickname_text(a), c.out) << c.in;
  }
  embed_set_nickname_text(a, nullptr);
  EXPECT_EQ(nickname_text(a), "");
  EXPECT_EQ(embed_nickname_state(a), 10u) << "the submitted mark changed";
}

TEST_F(EmbedTest, SetNicknameTextOnlyOnAnOpenNicknameScreen) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  embed_set_nickname_text(a, "Bob");
  EXPECT_EQ(nickname_text(a), "");
  // Open the nickname screen from the menu: up from the first game is QUITTER, then up three
  // more times to PSEUDO.
  tap(a, Button::up);
  for (int i = 0; i < 3; ++i) tap(a, Button::up);
  tap(a, Button::confirm);
  ASSERT_EQ(embed_nickname_state(a), 10u);
  EXPECT_EQ(nickname_text(a), "Ana") << "the title screen's call leaked into the screen";
}

// ---- text out ----

TEST_F(EmbedTest, GetNicknameTextCapacities) {
  EmbeddedApp* a = create();
  embed_set_nickname_text(a, "ABCDÉ");  // 6 bytes
  struct Case {
    std::size_t capacity;
    std::size_t result;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, ""}, {7, 6, "ABCD\xC3\x89"}, {8, 6, "ABCD\xC3\x89"}, {6, 5, "ABCD\xC3"}, {5, 4, "ABCD"},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.capacity + 1, '#');
    EXPECT_EQ(embed_get_nickname_text(a, buf.data(), c.capacity), c.result) << c.capacity;
    EXPECT_EQ(std::string(buf.data()), c.text) << c.capacity;
    EXPECT_EQ(buf[c.capacity], '#') << "wrote past the capacity " << c.capacity;
  }
  char one = '#';
  EXPECT_EQ(embed_get_nickname_text(a, &one, 0), 0u);
  EXPECT_EQ(one, '#');
}

TEST_F(EmbedTest, KnownNicknamesCapacitiesNeverSplitACharacter) {
  store(named("Zoé", {"Zoé", "Ana"}));  // "Zo\xC3\xA9\nAna": 8 bytes
  EmbeddedApp* a = create();
  struct Case {
    std::size_t capacity;
    std::size_t result;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, ""},          {9, 8, "Zoé\nAna"}, {20, 8, "Zoé\nAna"}, {8, 7, "Zoé\nAn"},
      {5, 4, "Zoé"},       {4, 2, "Zo"},       {3, 2, "Zo"},        {2, 1, "Z"},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.capacity + 1, '#');
    EXPECT_EQ(embed_known_nicknames(a, buf.data(), c.capacity), c.result) << c.capacity;
    EXPECT_EQ(std::string(buf.data()), c.text) << c.capacity;
    EXPECT_EQ(buf[c.capacity], '#') << "wrote past the capacity " << c.capacity;
  }
  char one = '#';
  EXPECT_EQ(embed_known_nicknames(a, &one, 0), 0u);
  EXPECT_EQ(one, '#');
}

TEST_F(EmbedTest, NoKnownNicknamesGiveTheEmptyText) {
  EmbeddedApp* a = create();
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(embed_known_nicknames(a, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

// ---- set_nickname ----

TEST_F(EmbedTest, SetNicknameToTheStoredOneChangesNothing) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  const Stored before = stored();
  embed_set_nickname(a, "Ana");
  EXPECT_EQ(embed_nickname_state(a), 4u);
  EXPECT_EQ(stored(), before);
}

TEST_F(EmbedTest, EmptyNicknameStartsANewIdentityKeepingTheRest) {
  Stored s = named("Ana", {"Ana", "Bob"});
  s.games.push_back(Game{"invaders", 120, 2, UtcTime{1'700'000'000, 0}});
  store(s);
  EmbeddedApp* a = create();
  embed_set_nickname(a, "");
  EXPECT_EQ(embed_nickname_state(a), 10u);
  EXPECT_EQ(nickname_text(a), "");
  const Stored after = stored();
  EXPECT_NE(after.player, s.player);
  EXPECT_EQ(after.nickname, "");
  EXPECT_FALSE(after.nickname_synced);
  EXPECT_EQ(after.known, s.known);
  EXPECT_EQ(after.games, s.games);
}

TEST_F(EmbedTest, EmptyNicknameWithoutOneStoredChangesNothing) {
  EmbeddedApp* a = create();
  tap(a, Button::back);  // leave the nickname screen for the title
  ASSERT_EQ(embed_nickname_state(a), 4u);
  const Stored before = stored();
  embed_set_nickname(a, "");
  EXPECT_EQ(embed_nickname_state(a), 4u);
  EXPECT_EQ(stored().player, before.player);
}

TEST_F(EmbedTest, AValidNicknameStartsItsRegistration) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  embed_set_nickname(a, "  Zoé  Z ");
  EXPECT_EQ(embed_nickname_state(a), 2u) << "the nickname screen, submitted";
  EXPECT_EQ(nickname_text(a), "");
  embed_set_nickname_text(a, "Other");  // a submitted screen takes no text
  embed_set_nickname(a, "Ana");         // the stored nickname: nothing
  EXPECT_EQ(embed_nickname_state(a), 2u);
}

// ---- registrations against a service that keeps who owns each nickname ----

// The Apps of the test reach a fake service on 127.0.0.1 keeping the nicknames' owners; the Apps
// are released before it stops.
class EmbedRegistrationTest : public EmbedTest {
 protected:
  using Rules = std::map<std::string, fake::NicknameRule>;

  void SetUp() override {
    EmbedTest::SetUp();
    env_.set("ZUVO_API", (service_.origin() + "/api").c_str());
  }

  // Ticks until `done` holds (false after ten seconds), checking the file after every tick.
  template <class Done>
  bool tick_until(EmbeddedApp* a, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      embed_tick(a);
      check_file();
    }
    return true;
  }
  // Ticks until the service has answered `count` registrations, then a while longer for their
  // messages to be handled; the file never paired a registered nickname with another id.
  void settle(EmbeddedApp* a, std::size_t count) {
    ASSERT_TRUE(tick_until(a, [&] { return service_.registrations_answered() >= count; }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    ASSERT_TRUE(tick_until(a, [&] { return std::chrono::steady_clock::now() > until; }));
    EXPECT_EQ(mispaired_, "");
    mispaired_.clear();
  }
  // Notes the first time the file marks a nickname registered with another id than the one the
  // service registered it under.
  void check_file() {
    const std::optional<Stored> s = load_stored(arcade_path(folder_));
    if (!mispaired_.empty() || !s || !s->nickname_synced) return;
    if (service_.owner_of(s->nickname) != s->player.to_string())
      mispaired_ = s->nickname + ", registered, with " + s->player.to_string();
  }

  fake::FakeService service_;
  std::string mispaired_;  // the file's first wrong pairing
};

// "ann" then "joe" in flight for one id, ann handed another id, answered in either order: the
// file ends with ann, registered under the id the service handed back.
TEST_F(EmbedRegistrationTest, TwoNicknamesInFlightOneHandedAnotherId) {
  const std::string handed = "0f1e2d3c-4b5a-4697-8877-665544332211";
  for (const bool ann_first : {true, false}) {
    const auto slow = std::chrono::milliseconds(300);
    service_.keep_nicknames("/api/player", Rules{{"ann", {handed, ann_first ? std::chrono::milliseconds(0) : slow}},
                                                 {"joe", {std::nullopt, ann_first ? slow : std::chrono::milliseconds(0)}}});
    fs::remove_all(folder_);
    EmbeddedApp* a = create();
    const Uuid first = stored().player;
    embed_set_nickname(a, "ann");
    embed_set_nickname(a, "joe");
    settle(a, 2);
    EXPECT_EQ(service_.owner_of("joe"), first.to_string()) << ann_first;
    const Stored after = stored();
    EXPECT_EQ(after.player.to_string(), handed) << ann_first;
    EXPECT_EQ(after.nickname, "ann") << ann_first;
    EXPECT_TRUE(after.nickname_synced) << ann_first;
    release(a);
  }
}

// Bob, registered, asks for "ann", then a new identity, then "joe", which another player owns;
// the answers come in either order: ann's holds for the identity left behind, and the file ends
// on the new one, unnamed.
TEST_F(EmbedRegistrationTest, ANicknameAnsweredAfterANewIdentity) {
  for (const bool ann_first : {true, false}) {
    const auto slow = std::chrono::milliseconds(300), now = std::chrono::milliseconds(0);
    service_.keep_nicknames("/api/player", Rules{{"ann", {std::nullopt, ann_first ? now : slow}},
                                                 {"joe", {std::nullopt, ann_first ? slow : now}}});
    service_.set_owner("joe", "11111111-2222-4333-8444-555555555555");
    Stored bob = named("Bob");
    bob.nickname_synced = true;
    service_.set_owner("Bob", bob.player.to_string());
    fs::remove_all(folder_);
    store(bob);
    EmbeddedApp* a = create();
    const Uuid first = bob.player;
    embed_set_nickname(a, "ann");
    embed_set_nickname(a, "");
    const Uuid fresh = stored().player;
    ASSERT_NE(fresh, first);
    embed_set_nickname(a, "joe");
    settle(a, 2);
    EXPECT_EQ(service_.owner_of("ann"), first.to_string()) << ann_first;
    const Stored after = stored();
    EXPECT_EQ(after.player, fresh) << ann_first;
    EXPECT_EQ(after.nickname, "") << ann_first;
    EXPECT_FALSE(after.nickname_synced) << ann_first;
    EXPECT_EQ(embed_nickname_state(a), 10u) << ann_first << ": the refusal shows on the open screen";
    EXPECT_EQ(nickname_text(a), "joe") << ann_first;
    release(a);
  }
}

// The start-up sync registers the stored nickname under an id the service hands back while "joe"
// is in flight for the old id: joe's answer is dropped, and the nickname screen offers joe again
// instead of waiting for ever or taking it as registered.
TEST_F(EmbedRegistrationTest, ANicknameWhoseIdentityChangedMeanwhileIsOfferedAgain) {
  const std::string handed = "0f1e2d3c-4b5a-4697-8877-665544332211";
  service_.keep_nicknames("/api/player", Rules{{"Ana", {handed, {}}}, {"joe", {std::nullopt, std::chrono::milliseconds(300)}}});
  store(named("Ana"));
  EmbeddedApp* a = create();
  // The sync's registration answered before joe is asked for, its message not handled yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (service_.registrations_answered() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(service_.registrations_answered(), 1u);
  embed_set_nickname(a, "joe");
  EXPECT_EQ(embed_nickname_state(a), 2u);
  settle(a, 2);
  EXPECT_EQ(embed_nickname_state(a), 10u);
  EXPECT_EQ(nickname_text(a), "joe");
  const Stored after = stored();
  EXPECT_EQ(after.player.to_string(), handed);
  EXPECT_EQ(after.nickname, "Ana");
  EXPECT_TRUE(after.nickname_synced);
  release(a);
}

TEST_F(EmbedTest, AnInvalidNicknameLeavesTheScreenOpen) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  embed_set_nickname(a, "!!");
  EXPECT_EQ(embed_nickname_state(a), 10u);
  EXPECT_EQ(nickname_text(a), "!!");
  embed_set_nickname(a, nullptr);
  EXPECT_EQ(nickname_text(a), "!!");
}

TEST_F(EmbedTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const std::string outs[] = {"A" + r, r, r, r + r, r + r + r, r + r + r + r, "\xC3\xA9" + r + "x"};
  const char* ins[] = {"A\xFF", "\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3\xA9\x80x"};
  store(named("Ana"));
  EmbeddedApp* a = create();
  for (std::size_t i = 0; i < std::size(ins); ++i) {
    embed_set_nickname(a, ins[i]);  // invalid as a nickname: the screen keeps the text as read
    EXPECT_EQ(nickname_text(a), outs[i]) << i;
  }
}

// One U+FFFD for each longest start of a character, at the edges of each byte range.
TEST_F(EmbedTest, EachBadSequenceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<const char*, std::string> cases[] = {
      {"\xC1\xBF", r + r},
      {"\xC2\x7F", r + "\x7F"},
      {"\xC3\xC3\xA9", r + "\xC3\xA9"},
      {"\xE0\x9F\xBF", r + r + r},
      {"\xE0\xA0" "a", r + "a"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF0\x8F\xBF\xBF", r + r + r + r},
      {"\xF0\x90\x80" "a", r + "a"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xF5\x80", r + r},
      {"\xFE\xFF", r + r},
  };
  store(named("Ana"));
  EmbeddedApp* a = create();
  for (const auto& [in, out] : cases) {
    embed_set_nickname(a, in);
    EXPECT_EQ(nickname_text(a), out) << in;
  }
}

// Bad bytes in typed or set text never reach the nickname screen's text.
TEST_F(EmbedTest, BadBytesInTypedAndSetTextAreDropped) {
  EmbeddedApp* a = create();
  embed_text_input(a, "A\xFF\xE2\x82" "B\xF0\x9F\x98");
  embed_tick(a);
  EXPECT_EQ(nickname_text(a), "AB");
  embed_set_nickname_text(a, "\xE2\x82" "A\xC3\xC3\xA9\xED\xA0\x80" "B");
  EXPECT_EQ(nickname_text(a), "A\xC3\xA9" "B");
}

TEST_F(EmbedTest, FrozenProfileTakesNoNickname) {
  env_.set("ZUVO_FAKE_HALL", "1");
  store(named("Ana"));
  EmbeddedApp* a = create();
  embed_show(a, "menu", "none");
  embed_set_nickname(a, "Zoe");
  EXPECT_EQ(embed_nickname_state(a), 4u);
  embed_set_nickname(a, "");
  EXPECT_EQ(embed_nickname_state(a), 4u);
}

// ---- show and render ----

TEST_F(EmbedTest, ShowPutsTheAppIntoTheNamedScreen) {
  EmbeddedApp* a = create();
  struct Case {
    const char* screen;
    std::uint32_t state;
  };
  const Case cases[] = {{"menu", 4}, {"hall", 0}, {"settings", 0}, {"nickname", 10}, {"title-invaders", 1}};
  for (const Case& c : cases) {
    embed_show(a, c.screen, "none");
    EXPECT_EQ(embed_nickname_state(a), c.state) << c.screen;
  }
  embed_show(a, "nickname", "none");
  EXPECT_EQ(nickname_text(a), "ORVIEL");
  embed_show(a, nullptr, "none");
  embed_show(a, "menu", nullptr);
  EXPECT_EQ(embed_nickname_state(a), 10u);
}

TEST_F(EmbedTest, AnUnknownSeasonShowsNoSeason) {
  EmbeddedApp* a = create();
  embed_show(a, "menu", "none");
  const auto none = render(a);
  embed_show(a, "menu", "halloween");
  const auto halloween = render(a);
  ASSERT_NE(none, halloween);
  for (const char* key : {"auto", "Halloween", "", "\xFF"}) {
    embed_show(a, "menu", key);
    EXPECT_EQ(render(a), none) << key;
  }
}

TEST_F(EmbedTest, RenderScalesWithZeroAsOne) {
  EmbeddedApp* a = create();
  embed_show(a, "menu", "none");
  const auto one = render(a, 1);
  EXPECT_EQ(render(a, 0), one);
  EXPECT_EQ(std::count(one.begin(), one.end(), UNTOUCHED), 0);
  EXPECT_TRUE(std::all_of(one.begin(), one.end(), [](std::uint32_t c) { return c <= 0xFFFFFF; }));
  const auto two = render(a, 2);
  for (std::size_t y = 0; y < 2 * H; ++y)
    for (std::size_t x = 0; x < 2 * W; ++x)
      ASSERT_EQ(two[y * 2 * W + x], one[(y / 2) * W + x / 2]) << x << "," << y;
}

TEST_F(EmbedTest, RenderRefusesAScaleItCannotAddress) {
  EmbeddedApp* a = create();
  std::vector<std::uint32_t> small(16, UNTOUCHED);
  embed_render(a, 0xFFFFFFFFu, small.data());
  embed_render(a, 5'000'000u, small.data());
  EXPECT_EQ(std::count(small.begin(), small.end(), UNTOUCHED), 16);
  embed_render(a, 1, nullptr);
}

// ---- suspend ----

TEST_F(EmbedTest, SuspendDropsButtonsAndSavesTheSettings) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  embed_button(a, num(Button::action), true, false);
  fs::remove(folder_ / "settings.json");
  embed_suspend(a);
  EXPECT_TRUE(fs::exists(folder_ / "settings.json"));
  embed_tick(a);
  EXPECT_EQ(embed_nickname_state(a), 4u) << "the press before the suspend started a game";
}

TEST_F(EmbedTest, SuspendKeepsTheTypedText) {
  EmbeddedApp* a = create();
  embed_text_input(a, "Jo");
  embed_button(a, num(Button::erase), true, false);
  embed_suspend(a);
  embed_tick(a);
  EXPECT_EQ(nickname_text(a), "Jo");
}

TEST_F(EmbedTest, SuspendPausesTheRunningGame) {
  store(named("Ana"));
  for (const bool suspend : {false, true}) {
    EmbeddedApp* a = create();
    tap(a, Button::action);
    ASSERT_EQ(embed_nickname_state(a), 1u);
    tap(a, Button::action);  // out of the game's title into the run
    for (int i = 0; i < 30; ++i) embed_tick(a);
    if (suspend) embed_suspend(a);
    // Back pauses a running game and leaves a paused one.
    tap(a, Button::back);
    EXPECT_EQ(embed_nickname_state(a), suspend ? 4u : 1u) << suspend;
    release(a);
  }
}

// ---- audio ----

TEST_F(EmbedTest, WithoutADeviceTheHostMixesTheSound) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  EXPECT_EQ(embed_sample_rate(a), 44100.0);
  MixerHandle* h = embed_audio_handle(a);
  ASSERT_NE(h, nullptr);
  tap(a, Button::down);  // a cursor move plays a tick (and the title music runs)
  std::vector<float> out(2048, 7.0f);
  embed_audio_render(h, out.data(), out.size());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x >= -1.0f && x <= 1.0f; }));
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float x) { return x != 0.0f; }));
  embed_audio_free(h);
}

TEST_F(EmbedTest, AMixerHandleOutlivesTheApp) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  MixerHandle* h1 = embed_audio_handle(a);
  MixerHandle* h2 = embed_audio_handle(a);
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(h2, nullptr);
  tap(a, Button::down);
  release(a);
  std::vector<float> out(4096, 7.0f);
  embed_audio_render(h1, out.data(), out.size());
  EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](float x) { return x == 7.0f; }));
  embed_audio_free(h1);
  embed_audio_render(h2, out.data(), out.size());
  embed_audio_free(h2);
}

TEST_F(EmbedTest, TheHostMixesOnItsOwnThreadWhileTheAppTicks) {
  store(named("Ana"));
  EmbeddedApp* a = create();
  MixerHandle* h = embed_audio_handle(a);
  ASSERT_NE(h, nullptr);
  std::thread audio([h] {
    std::vector<float> out(256);
    for (int i = 0; i < 400; ++i) embed_audio_render(h, out.data(), out.size());
  });
  for (int i = 0; i < 200; ++i) {
    tap(a, i % 2 ? Button::left : Button::right);  // cursor moves play ticks
  }
  audio.join();
  embed_audio_free(h);
}

TEST_F(EmbedTest, AudioCallsTakeNullAndNothing) {
  EmbeddedApp* a = create();
  MixerHandle* h = embed_audio_handle(a);
  ASSERT_NE(h, nullptr);
  float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
  embed_audio_render(nullptr, out, 4);
  embed_audio_render(h, nullptr, 4);
  embed_audio_render(h, out, 0);
  EXPECT_EQ(out[0], 7.0f);
  embed_audio_free(h);
  embed_audio_free(nullptr);
}

TEST_F(EmbedTest, WithItsOwnDeviceTheAppGivesNoHandle) {
  env_.set("SDL_AUDIODRIVER", "dummy");
  EmbeddedApp* a = create();
  MixerHandle* h = embed_audio_handle(a);
  if (embed_sample_rate(a) == 44100.0 && h != nullptr) {
    embed_audio_free(h);
    GTEST_SKIP() << "SDL's dummy audio driver gave no device here";
  }
  EXPECT_EQ(h, nullptr);
  embed_tick(a);
}

}  // namespace
