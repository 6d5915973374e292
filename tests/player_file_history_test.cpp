// Random histories of several programs on one player file. Each program is an App of this
// process with its own view of the file; a modelled web service answers their syncs (an answer
// lost at times) and registrations (at times handing back another id, several in flight and
// answered in any order). A step records a result, a burst of them or a long session (so that the
// cut to the best results comes often), makes a cut from a stale view (one program plays until
// its cut while another records from an older read), answers a sync or a registration, submits a
// nickname, starts a new identity, restarts a program or ends one in the middle of a save (before
// or after the entry of its text in the record of the saves), or does to the folder what a disk
// does (refuses writes for a while) and, in the histories where the player touches the files, what
// a player does: damages the player file, puts back an older copy, deletes it, and deletes,
// damages or puts back the record of the saves with an older player file.
// After every step:
// - no result is lost: each one that no program has uploaded is pending in the file, in a copy
//   kept aside or in a running program's memory, unless the player's own step, or a program that
//   ended without saving, took away its last place;
// - the file pairs a registered nickname only with the id the service registered it under;
// - a damaged file never gives way before a copy of it stands aside;
// - a result reaches the service a second time only in one of the README's cases;
// - untouched by the player, a cut is never undone (what it took out of the file's games never
//   comes back), and an id the file left comes back only with news of an identity.
// Each history is seeded; a failure prints its seed and its last steps, then the same history
// again following the result it is about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "app/save_record.h"
#include "app/stored.h"
#include "base/file_io.h"
#include "online/online.h"
#include "support/player_file.h"
#include "support/scripted_game.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What a damage appends to the file: a control character, which no JSON text holds.
const std::string DAMAGE = "\n\x01 damaged";

// The text before the first damage: what a damaged file or its copy held.
std::string undamaged(const std::string& text) { return text.substr(0, text.find(DAMAGE)); }

// The real file system without flushes (nothing crashes here), whose writes fail while the folder
// refuses them, as a full disk or a read-only folder does, and which can end a program in the
// middle of a save: before the entry of its text goes into the record of the saves, or after it,
// before the rename of its text into place. Once the program is dead, nothing it does reaches the
// folder.
struct ModelFiles : file_io::FileSystem {
  enum class Death { none, before_entry, before_rename };
  bool refusing = false;
  Death death = Death::none;
  bool dead = false;

  bool sync(int) override { return true; }
  int create(const fs::path& path) override { return refused(path) ? refuse(-1) : FileSystem::create(path); }
  int create_new(const fs::path& path) override { return refused(path) ? refuse(-1) : FileSystem::create_new(path); }
  int open_write(const fs::path& path) override { return refused(path) ? refuse(-1) : FileSystem::open_write(path); }
  bool rename(const fs::path& from, const fs::path& to) override {
    if (death == Death::before_rename && to.filename() == arcade_file_name) dead = true;
    return refused(to) ? refuse(false) : FileSystem::rename(from, to);
  }
  bool link(const fs::path& from, const fs::path& to) override {
    return refused(to) ? refuse(false) : FileSystem::link(from, to);
  }
  bool rename_new(const fs::path& from, const fs::path& to) override {
    return refused(to) ? refuse(false) : FileSystem::rename_new(from, to);
  }

 private:
  // True when a write to `path` fails: the folder refuses writes, or the program is dead (or dies
  // now, at the first write of the record).
  bool refused(const fs::path& path) {
    if (death == Death::before_entry && path.filename().string().starts_with(SAVE_RECORD_FILE_NAME)) dead = true;
    return refusing || dead;
  }
  template <class T>
  static T refuse(T value) {
    errno = EACCES;
    return value;
  }
};

// What the model knows of one recorded result.
struct Fate {
  Game result;
  int uploads = 0;
  bool may_repeat = false;  // a case of the README lets it reach the service again
  bool let_go = false;      // the player's step (or an unsaved program's end) took its last place
};

// One program: its App and the requests its workers were given, not answered yet.
struct Program {
  std::unique_ptr<App> app;
  std::vector<GameEvent> next;
  std::optional<SyncRequest> sync;
  std::deque<RegisterRequest> registrations;  // in flight, in the order submitted
  // The file may lack what this program holds: a save of its own failed, or the player's step
  // came, since its last save that worked. Ending then (the App does not save at its end) may
  // take a result's last place.
  bool exposed = false;
  // The player's step came since this program's last save that worked: it may not have read of
  // uploads made since.
  bool unsettled = false;
  // An identity news of this program (a registration, an adopted id, a new identity) came while
  // the folder refused writes: the file has not seen it yet.
  bool identity_unsaved = false;
};

// The service: who owns each nickname (compared in lower case), and the results received.
struct ModelService {
  std::map<std::string, Uuid> owners;

  enum class Answer { accepted, taken };
  // Registers `nickname` for `player`: a free nickname goes to that player or, at times, to an id
  // the service hands back; one owned by that player is accepted again.
  Answer register_nickname(const std::string& nickname, const Uuid& player, std::optional<Uuid>& handed_back,
                           bool hand_back_another) {
    const std::string key = nickname_fold(nickname);
    const auto it = owners.find(key);
    if (it == owners.end()) {
      const Uuid owner = hand_back_another ? *Uuid::new_v4() : player;
      owners[key] = owner;
      if (owner != player) handed_back = owner;
      return Answer::accepted;
    }
    if (it->second != player) return Answer::taken;
    return Answer::accepted;
  }
};

class History {
 public:
  // With `touching` the player damages the file, puts back older copies and deletes it at times;
  // without, long sessions come more often.
  History(std::uint64_t seed, int programs, bool touching) : rng_(seed), seed_(seed), touching_(touching) {
    file_ = arcade_path(tmp_.path());
    record_ = save_record_path(file_);
    if (chance(0.5)) {
      // The player's registered profile with results uploaded long ago.
      Stored s;
      s.player = test_support::uuid(0x50);
      s.nickname = "bob";
      s.nickname_synced = true;
      s.known = {"bob"};
      const std::uint32_t old = uniform(0, 180);
      for (std::uint32_t i = 0; i < old; ++i)
        s.games.push_back(Game{"invaders", uniform(1, 999) * 100000, 1, test_support::RESULT_DATE});
      EXPECT_TRUE(save_stored(s, file_));
      service_.owners["bob"] = s.player;
    }
    for (int i = 0; i < programs; ++i) {
      programs_.push_back(std::make_unique<Program>());
      start(*programs_.back());
    }
    note("start with " + std::to_string(programs) + " programs");
    remember_text();
  }

  ~History() {
    for (auto& p : programs_) p->app.reset();
  }

  // Runs `steps` random steps, checking after each; false at the first broken rule.
  bool run(int steps) {
    for (int k = 0; k < steps && !failed_; ++k) step();
    return !failed_;
  }

  const std::string& failure() const { return failure_; }
  // The score of the result the failure is about (0: none), to follow in a second run.
  std::uint32_t failed_score() const { return failed_score_; }
  // Follows where one result is after each step, in the steps the failure prints.
  void follow(std::uint32_t score) {
    followed_ = score;
    keep_steps_ = 400;
  }

 private:
  // ---- randomness ----
  std::uint32_t uniform(std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  Program& any_program() { return *programs_[uniform(0, std::uint32_t(programs_.size() - 1))]; }
  int index_of(const Program& p) const {
    for (std::size_t i = 0; i < programs_.size(); ++i)
      if (programs_[i].get() == &p) return int(i);
    return -1;
  }

  // ---- the programs ----
  void start(Program& p) {
    AppServices services;
    services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
    services.online.start_sync = [&p](SyncRequest r) { p.sync = std::move(r); };
    services.online.start_registration = [&p](RegisterRequest r) { p.registrations.push_back(std::move(r)); };
    services.update = UpdateWorkers::none();
    services.make_game = [&p](GameId) -> std::unique_ptr<Minigame> {
      return std::make_unique<test_support::ScriptedGame>(p.next);
    };
    services.files = &files_;
    p.sync.reset();
    p.registrations.clear();
    p.exposed = p.unsettled = files_.refusing;
    p.app = std::make_unique<App>(tmp_.path(), std::move(services));
    p.app->screen = Screen::playing();
  }

  // A new identity, as the embedding's empty nickname starts one: a fresh id, no nickname, saved.
  void new_identity(Program& p) {
    identity_news(p);
    auto& profile = p.app->online.profile;
    profile.player = *Uuid::new_v4();
    profile.nickname.clear();
    profile.nickname_synced = false;
    p.app->online.save();
    saved(p);
  }

  // The nicknames of the long sessions (with those the player types, no more than a profile keeps).
  static constexpr const char* SESSION_NICKNAMES[] = {"zed", "max", "kim"};

  // A session nickname the service would register for p: free, or p's already; nullopt when
  // none is.
  std::optional<std::string> session_nickname(const Program& p) const {
    for (const char* n : SESSION_NICKNAMES) {
      const auto it = service_.owners.find(n);
      if (it == service_.owners.end() || it->second == p.app->online.profile.player) return std::string(n);
    }
    return std::nullopt;
  }

  // Registers a nickname at once, the service reachable: it goes to p's id or, handed back, to
  // another.
  void register_now(Program& p, const std::string& who, const std::string& nickname, bool hand_back) {
    const std::size_t in_flight = p.registrations.size();
    p.app->online.submit_nickname(nickname);
    identity_news(p);
    if (p.registrations.size() == in_flight) return;
    RegisterRequest r = std::move(p.registrations.back());
    p.registrations.pop_back();
    std::optional<Uuid> handed;
    (void)service_.register_nickname(nickname, r.player, handed, hand_back);
    r.sender.send(registered(r, OnlineMsg::Registered::Outcome{nickname, true, handed}));
    p.app->update({});
    saved(p);
    note(who + nickname + " registered" + (handed ? " under another id" : ""));
  }

  // A long session in one program, the service reachable and the player better than ever: the
  // nickname registered first when it is not, enough results for a cut, every one uploaded; then,
  // at times, another nickname registered under an id the service hands back, or a new identity.
  void long_session(Program& p, const std::string& who) {
    const Stored& profile = p.app->online.profile;
    if (profile.nickname.empty() || !profile.nickname_synced)
      if (const auto n = session_nickname(p)) register_now(p, who, *n, false);
    std::uint32_t best = 0;
    for (const Game& g : profile.games) best = std::max(best, g.score / 100000);
    if (const auto& f = file_text() ? parsed(*file_text()) : std::nullopt)
      for (const Game& g : f->games) best = std::max(best, g.score / 100000);
    const std::uint32_t n =
        std::uint32_t(RESULTS_BEFORE_CUT + 1 - std::min(profile.games.size(), RESULTS_BEFORE_CUT)) + uniform(0, 20);
    for (std::uint32_t i = 0; i < n && !failed_; ++i) record(p, std::min(best + 1, 999u));
    note(who + "a long session of " + std::to_string(n));
    for (int k = 0; k < 2 && !failed_; ++k) {
      if (!p.sync) p.app->online.start_sync();
      if (p.sync) answer_sync(p, who, true);
    }
    if (failed_ || !chance(0.5)) return;
    const auto other = session_nickname(p);
    if (chance(0.5) && other && *other != p.app->online.profile.nickname && !service_.owners.count(*other)) {
      register_now(p, who, *other, true);
    } else {
      new_identity(p);
      note(who + "new identity");
    }
  }

  // A step that ends in a save of p (or its attempt).
  void saved(Program& p) {
    p.exposed = files_.refusing;
    if (!files_.refusing) p.unsettled = p.identity_unsaved = false;
  }

  // A step of p that brought news of its identity.
  void identity_news(Program& p) {
    identity_news_ = true;
    if (files_.refusing) p.identity_unsaved = true;
  }

  // A game over scoring at least `least` hundred thousands.
  void record(Program& p, std::uint32_t least = 1, std::uint32_t most = 999) {
    // Scores spread widely and all different: low ones go to the cut, and each result is told
    // from the others by its score alone.
    const std::uint32_t score = uniform(least, most) * 100000 + std::uint32_t(++results_made_);
    p.next = {GameEvent::game_over(score, 1)};
    p.app->update({});
    const auto& pending = p.app->online.profile.pending;
    const auto it = std::find_if(pending.begin(), pending.end(), [score](const Game& g) { return g.score == score; });
    if (it == pending.end()) return fail("the result " + std::to_string(score) + " is not pending after its game over");
    fates_[it->score].result = *it;
    saved(p);
  }

  // Sends a sync's two messages and lets the App handle them.
  void deliver(Program& p, OnlineMsg::Synced msg, const std::string& key) {
    SyncRequest r = std::move(*p.sync);
    p.sync.reset();
    r.sender.send(OnlineMsg{std::move(msg)});
    r.sender.send(OnlineMsg{OnlineMsg::Board{key, std::nullopt, std::nullopt, false}});
    p.app->update({});
  }

  // The service receives a result.
  void upload(const Game& g) {
    const auto it = fates_.find(g.score);
    if (it == fates_.end()) return fail("a result nobody recorded was uploaded: " + std::to_string(g.score));
    if (it->second.uploads > 0 && !it->second.may_repeat)
      return failed_score_ = g.score,
             fail("the result " + std::to_string(g.score) + " reached the service again in no case the README lists");
    ++it->second.uploads;
    // Until each program has saved again after the player's step, one that had not read of this
    // upload may bring the result back.
    for (const auto& q : programs_)
      if (q->app && q->unsettled &&
          std::any_of(q->app->online.profile.pending.begin(), q->app->online.profile.pending.end(),
                      [&g](const Game& h) { return h.score == g.score; }))
        it->second.may_repeat = true;
  }

  // Answers p's sync as the sync thread would against the model service.
  void answer_sync(Program& p, const std::string& who, bool every = false) {
    identity_news(p);
    const SyncRequest& r = *p.sync;
    OnlineMsg::Synced msg;
    msg.synced = r.profile.nickname_synced;
    msg.nickname = r.profile.nickname;
    msg.pending = r.profile.pending;
    std::string what = who + "sync answered";
    if (r.upload && !r.profile.nickname.empty()) {
      bool registered = r.profile.nickname_synced;
      if (!registered && chance(0.8)) {
        std::optional<Uuid> handed;
        if (service_.register_nickname(r.profile.nickname, r.profile.player, handed, chance(0.3)) ==
            ModelService::Answer::accepted) {
          registered = msg.synced = true;
          msg.player = handed;
          what += ", " + r.profile.nickname + " registered" + (handed ? " under another id" : "");
        } else {
          msg.taken = true;
          what += ", " + r.profile.nickname + " taken";
        }
      }
      if (registered) {
        const std::size_t k = every ? r.profile.pending.size() : uniform(0, std::uint32_t(r.profile.pending.size()));
        const bool lost = !every && k > 0 && chance(0.15);
        for (std::size_t i = 0; i < k && !failed_; ++i) upload(r.profile.pending[i]);
        msg.done = lost ? k - 1 : k;
        // The service took the last one, but its answer never came.
        if (lost) fates_[r.profile.pending[k - 1].score].may_repeat = true;
        what += ", " + std::to_string(k) + " uploaded" + (lost ? ", the last answer lost" : "");
      }
    }
    if (failed_) {
      note(what + "   [" + identities() + "]");
      failure_ += "  " + steps_.back() + "\n";
      return;
    }
    const bool refusing = files_.refusing;
    const std::vector<Game> done(r.profile.pending.begin(), r.profile.pending.begin() + std::ptrdiff_t(msg.done));
    deliver(p, std::move(msg), r.key);
    // A removal that could not be saved leaves those results pending in the file.
    if (refusing)
      for (const Game& g : done) fates_[g.score].may_repeat = true;
    saved(p);
    note(what);
  }

  // The message of a registration's answer, for the player it was asked for.
  static OnlineMsg registered(const RegisterRequest& r, OnlineMsg::Registered::Outcome outcome) {
    return OnlineMsg{OnlineMsg::Registered{std::move(outcome), r.player}};
  }
  static OnlineMsg refusal(const RegisterRequest& r, std::string text) {
    return OnlineMsg{OnlineMsg::Registered{OnlineMsg::Registered::Refusal{std::move(text)}, r.player}};
  }

  // Answers one of p's registrations in flight, any of them: they may be answered in any order.
  void answer_registration(Program& p, const std::string& who) {
    identity_news(p);
    const std::size_t k = uniform(0, std::uint32_t(p.registrations.size() - 1));
    RegisterRequest r = std::move(p.registrations[k]);
    p.registrations.erase(p.registrations.begin() + std::ptrdiff_t(k));
    std::string what = who + "registration of " + r.nickname;
    if (!p.registrations.empty())
      what += " (" + std::to_string(k + 1) + " of " + std::to_string(p.registrations.size() + 1) + " in flight)";
    // An answer holds only while the profile is still the player it was asked for.
    const bool dropped = r.player != p.app->online.profile.player;
    if (dropped) what += ", for an id the profile left";
    bool refused = false;
    if (chance(0.2)) {
      r.sender.send(registered(r, OnlineMsg::Registered::Outcome{r.nickname, false, std::nullopt}));
      what += " offline";
    } else {
      std::optional<Uuid> handed;
      if (service_.register_nickname(r.nickname, r.player, handed, chance(0.3)) == ModelService::Answer::accepted) {
        r.sender.send(registered(r, OnlineMsg::Registered::Outcome{r.nickname, true, handed}));
        what += handed ? " accepted under another id" : " accepted";
      } else {
        r.sender.send(refusal(r, "taken"));
        what += " taken";
        refused = true;
      }
    }
    p.app->update({});
    if (!refused && !dropped) saved(p);  // a refusal or a dropped answer changes nothing and saves nothing
    note(what);
  }

  // ---- the folder ----
  // The file's text, read once after each step (a step's own changes forget it).
  const std::optional<std::string>& file_text() const {
    if (!text_read_) {
      text_ = file_io::read_file(file_);
      text_read_ = true;
    }
    return text_;
  }
  void file_changed() { text_read_ = false; }

  // A player file's text read, remembered by its hash: the same texts come again and again (the
  // file, its copies kept aside, the older copies).
  const std::optional<Stored>& parsed(const std::string& text) const {
    const std::size_t key = std::hash<std::string>{}(text);
    auto it = parsed_.find(key);
    if (it == parsed_.end()) it = parsed_.emplace(key, parse_stored(text, Uuid{})).first;
    return it->second;
  }

  // Remembers the file's text, for a later put-back.
  // Remembers the file's text with the record of the saves as it stands, for a later put-back.
  void remember_text() {
    const auto text = file_text();
    if (!text || !parsed(*text)) return;
    if (texts_.empty() || texts_.back().first != *text) texts_.emplace_back(*text, file_io::read_file(record_));
    if (texts_.size() > 40) texts_.pop_front();
  }

  std::vector<fs::path> copies() const { return test_support::kept_copies(tmp_.path()); }

  // Every place a result waits for its upload: the file (damaged or not), the copies kept aside
  // and the running programs' memory.
  // (A result is told by its score alone.)
  std::unordered_set<std::uint32_t> waiting() const {
    std::unordered_set<std::uint32_t> out;
    auto add = [&out](const std::vector<Game>& pending) {
      for (const Game& g : pending) out.insert(g.score);
    };
    auto add_text = [&](const std::optional<std::string>& text) {
      if (!text) return;
      if (const auto& s = parsed(undamaged(*text))) add(s->pending);
    };
    add_text(file_text());
    for (const fs::path& c : copies()) {
      // A copy changes only when the damaged file it is a link to is damaged again.
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(c, ec);
      auto& [known, scores] = copy_pending_[c.string()];
      if (known != size) {
        known = size;
        scores.clear();
        if (const auto& k = parsed(undamaged(file_io::read_file(c).value_or(""))))
          for (const Game& g : k->pending) scores.push_back(g.score);
      }
      out.insert(scores.begin(), scores.end());
    }
    for (const auto& p : programs_)
      if (p->app) add(p->app->online.profile.pending);
    return out;
  }

  // The results that no longer wait anywhere and never reached the service.
  std::vector<Game> lost() const {
    const auto where = waiting();
    std::vector<Game> out;
    for (const auto& [score, fate] : fates_)
      if (fate.uploads == 0 && !fate.let_go && where.count(score) == 0) out.push_back(fate.result);
    return out;
  }

  // The file's readable content (a damaged file holds nothing a program can read).
  std::optional<Stored> readable_file() const {
    const auto text = file_text();
    return text ? parsed(*text) : std::nullopt;
  }

  // What the player's step (or a program's end) took away for good is not the programs' loss.
  void let_go_of_lost() {
    for (const Game& g : lost()) fates_[g.score].let_go = true;
  }

  // The results pending in a text that have reached the service already may reach it again.
  void may_repeat_pending_of(const std::optional<std::string>& text) {
    if (!text) return;
    const auto& s = parsed(undamaged(*text));
    if (!s) return;
    for (const Game& g : s->pending) {
      const auto it = fates_.find(g.score);
      if (it != fates_.end() && it->second.uploads > 0) it->second.may_repeat = true;
    }
  }

  // The cut made from a stale view: p, the service out of reach, plays until its view holds the
  // most results kept before the cut, another program records a low result from a view older than
  // that and saves it, then p records once more (its cut, from a view that lacks that result) and
  // its syncs upload everything; the other then saves. What the cut took out stays out.
  void stale_cut(Program& p, const std::string& who) {
    if (programs_.size() < 2) return;
    Program* v = &any_program();
    while (v == &p) v = &any_program();
    const Stored& profile = p.app->online.profile;
    if ((profile.nickname.empty() || !profile.nickname_synced) && chance(0.8))
      if (const auto n = session_nickname(p)) register_now(p, who, *n, false);
    const std::size_t n = RESULTS_BEFORE_CUT - std::min(profile.games.size(), RESULTS_BEFORE_CUT);
    for (std::size_t i = 0; i < n && !failed_; ++i) record(p);
    const std::string other = "program " + std::to_string(index_of(*v)) + ": ";
    record(*v, 1, 20);
    record(p);
    note(who + "a cut from a stale view, after " + std::to_string(n) + " results and a low one of " + other);
    for (int k = 0; k < 2 && !failed_; ++k) {
      if (!p.sync) p.app->online.start_sync();
      if (p.sync) answer_sync(p, who, true);
    }
    if (failed_) return;
    if (chance(0.5)) {
      record(*v);
      note(other + "record");
    } else {
      if (!v->sync) v->app->online.start_sync();
      note(other + "sync started");
    }
  }

  // p ends in the middle of the save of a game over: before the entry of its text goes into the
  // record, or after it, before the rename; then it starts again.
  void ended_in_a_save(Program& p, const std::string& who) {
    const bool after_entry = chance(0.5);
    files_.death = after_entry ? ModelFiles::Death::before_rename : ModelFiles::Death::before_entry;
    record(p);
    files_.death = ModelFiles::Death::none;
    files_.dead = false;
    p.app.reset();
    let_go_of_lost();  // the result of that game over went with it
    start(p);
    note(who + "ended in a save, " + (after_entry ? "after the record's entry" : "before the record's entry") +
         ", and started again");
  }

  // The player's hand on the record of the saves: deleted, damaged, or put back with an older
  // player file. True when something was done.
  bool touch_the_record() {
    const std::uint32_t what = uniform(0, 2);
    if (what == 0) {
      if (!fs::remove(record_)) return false;
      note("the record deleted");
    } else if (what == 1) {
      const auto text = file_io::read_file(record_);
      if (!text) return false;
      std::ofstream(record_, std::ios::binary | std::ios::trunc)
          << (chance(0.5) ? text->substr(0, text->size() - uniform(1, 64)) : *text + "garbage");
      note("the record damaged");
    } else {
      if (texts_.empty()) return false;
      const auto& [old, old_record] = texts_[uniform(0, std::uint32_t(texts_.size() - 1))];
      std::ofstream(file_, std::ios::binary | std::ios::trunc) << old;
      if (old_record) {
        std::ofstream(record_, std::ios::binary | std::ios::trunc) << *old_record;
      } else {
        fs::remove(record_);
      }
      may_repeat_pending_of(old);
      note("an older copy put back with its record");
    }
    return true;
  }

  // ---- one step ----
  void step() {
    file_changed();
    const std::optional<std::string> before = file_text();
    const bool was_damaged = before && !before->empty() && !parsed(*before);
    const bool was_missing = !before;
    bool player_step = false;
    identity_news_ = false;
    const int noted = step_count_;
    Program& p = any_program();
    const bool own_news_unsaved = p.identity_unsaved;
    const std::string who = "program " + std::to_string(index_of(p)) + ": ";
    std::uint32_t roll = uniform(0, 109);
    // Untouched, the player's steps on the file become long sessions.
    if (!touching_ && roll >= 68 && roll < 80) roll = roll < 73 ? 33 : 0;
    if (roll < 30) {
      record(p);
      note(who + "record");
    } else if (roll < 33) {
      const std::uint32_t n = uniform(20, 120);
      for (std::uint32_t i = 0; i < n && !failed_; ++i) record(p);
      note(who + "record " + std::to_string(n));
    } else if (roll < 34) {
      long_session(p, who);
    } else if (roll < 50) {
      if (p.sync) {
        answer_sync(p, who);
      } else {
        p.app->online.start_sync();
        note(who + "sync started");
      }
    } else if (roll < 55) {
      // One nickname, or two at once (as an embedding host may submit them), both in flight.
      static const char* const NICKNAMES[] = {"bob", "ann", "joe", "Bob"};
      std::string submitted;
      for (int k = chance(0.4) ? 2 : 1; k > 0; --k) {
        const std::string nickname = NICKNAMES[uniform(0, 3)];
        p.app->online.submit_nickname(nickname);
        submitted += (submitted.empty() ? "" : " and ") + nickname;
      }
      note(who + "nickname " + submitted + " submitted");
    } else if (roll < 62) {
      if (!p.registrations.empty()) answer_registration(p, who);
    } else if (roll < 64) {
      new_identity(p);
      note(who + "new identity");
    } else if (roll < 69) {
      // The program ends (during its sync, the service may already have taken some results) and
      // starts again.
      if (p.sync && p.sync->upload && p.sync->profile.nickname_synced && chance(0.5)) {
        const std::size_t k = uniform(1, std::uint32_t(std::max<std::size_t>(1, p.sync->profile.pending.size())));
        for (std::size_t i = 0; i < k && i < p.sync->profile.pending.size() && !failed_; ++i) {
          upload(p.sync->profile.pending[i]);
          fates_[p.sync->profile.pending[i].score].may_repeat = true;
        }
      }
      const bool exposed = p.exposed || files_.refusing;
      p.app.reset();
      if (exposed) let_go_of_lost();
      start(p);
      note(who + "restart" + (exposed ? ", the file lacking what it held" : ""));
    } else if (roll < 74) {
      if (before) {
        std::ofstream(file_, std::ios::binary | std::ios::app) << DAMAGE;
        player_step = true;
        note("the file damaged");
      }
    } else if (roll < 78) {
      if (!texts_.empty()) {
        const std::string& old = texts_[uniform(0, std::uint32_t(texts_.size() - 1))].first;
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << old;
        player_step = true;
        may_repeat_pending_of(old);
        note("an older copy put back");
      }
    } else if (roll < 80) {
      fs::remove(file_);
      player_step = true;
      note("the file deleted");
    } else if (roll < 84) {
      files_.refusing = !files_.refusing;
      note(files_.refusing ? "the folder refuses writes" : "the folder takes writes again");
    } else if (roll < 100) {
      // Time passes: a program merely refreshes through a sync start when none runs.
      if (!p.sync) p.app->online.start_sync();
    } else if (roll < 104) {
      stale_cut(p, who);
    } else if (roll < 107) {
      ended_in_a_save(p, who);
    } else if (touching_) {
      player_step = touch_the_record();
    } else {
      record(p);
      note(who + "record");
    }
    file_changed();
    if (step_count_ > noted) steps_.back() += "   [" + identities() + "]";
    if (failed_) return;
    if (player_step) {
      // Results uploaded since the file was as the copy was made, or since a program last read
      // it, may come back from the copy or from a program that had not read of their upload.
      for (const auto& q : programs_)
        if (q->app)
          for (const Game& g : q->app->online.profile.pending)
            if (const auto it = fates_.find(g.score); it != fates_.end() && it->second.uploads > 0)
              it->second.may_repeat = true;
      let_go_of_lost();
      for (auto& q : programs_) q->exposed = q->unsettled = true;
    } else {
      check(before, was_damaged, was_missing, own_news_unsaved);
    }
    remember_text();
  }

  void check(const std::optional<std::string>& before, bool was_damaged, bool was_missing, bool own_news_unsaved) {
    const auto now = file_text();
    // A profile written in the place of a damaged or missing file may hold as pending results
    // that another program uploaded since it last read the file.
    if ((was_damaged || was_missing) && now && now != before) may_repeat_pending_of(now);
    if (was_damaged && now != before) {
      bool kept = false;
      for (const fs::path& c : copies()) kept = kept || file_io::read_file(c) == before;
      if (!kept) return fail("a damaged file gave way with no copy of it kept aside");
    }
    const std::vector<Game> gone = lost();
    if (!gone.empty())
      return failed_score_ = gone.front().score,
             fail("the result " + std::to_string(gone.front().score) + " is lost (" + std::to_string(gone.size()) +
                  " in all)");
    // Untouched by the player, a result leaves the file's games only by a cut, and what a cut took
    // out never comes back.
    if (!touching_ && now) {
      if (const auto& s = parsed(*now)) {
        std::unordered_set<std::uint32_t> games;
        for (const Game& g : s->games) games.insert(g.score);
        for (const std::uint32_t score : games_before_)
          if (!games.count(score)) cut_.insert(score);
        for (const std::uint32_t score : games)
          if (cut_.count(score))
            return failed_score_ = score, fail("the cut of the result " + std::to_string(score) + " was undone");
        games_before_ = std::move(games);
      }
    }
    // Untouched by the player, the programs share one profile: an id the file left comes back only
    // with news of an identity (a registration made under that id), now or saved late, never by
    // a merge.
    if (const auto& s = now ? parsed(*now) : std::nullopt; s && s->player != file_player_) {
      if (!touching_ && !identity_news_ && !own_news_unsaved && left_ids_.count(s->player.to_string()))
        return fail("the file went back to the id " + s->player.to_string() +
                    ", which it had left, with no news of it");
      if (file_player_) left_ids_.insert(file_player_->to_string());
      file_player_ = s->player;
    }
    if (now) {
      if (const auto& s = parsed(*now); s && s->nickname_synced && !s->nickname.empty()) {
        const auto owner = service_.owners.find(nickname_fold(s->nickname));
        if (owner == service_.owners.end() || owner->second != s->player)
          return fail("the file pairs " + s->nickname + ", registered, with " + s->player.to_string() +
                      ", an id the service did not register it under");
      }
    }
  }

  void note(const std::string& what) {
    steps_.push_back(std::to_string(step_count_++) + ": " + what);
    if (steps_.size() > std::size_t(keep_steps_)) steps_.pop_front();
  }

  // The identities after a step, in short: the file's, then each program's (id's first digits,
  // nickname, + when registered), and how many results wait in the file.
  std::string identities() const {
    auto one = [](const Stored& s) {
      return s.player.to_string().substr(0, 4) + (s.nickname.empty() ? "" : " " + s.nickname) +
             (s.nickname_synced ? "+" : "");
    };
    std::string out = "file ";
    const auto text = file_text();
 const auto s = text ? parsed(*text) : std::nullopt;
    out += !text ? "missing" : s ? one(*s) + " (" + std::to_string(s->pending.size()) + " pending)" : "damaged";
    for (const auto& p : programs_) out += " | " + (p->app ? one(p->app->online.profile) : "-");
    if (followed_) out += "; " + std::to_string(followed_) + " " + whereabouts(followed_);
    return out;
  }

  // Where a result stands: in the file's lists (g games, p pending), the copies kept aside and each
  // program's lists.
  std::string whereabouts(std::uint32_t score) const {
    auto in = [score](const Stored& s) {
      auto count = [score](const std::vector<Game>& l) {
        return std::count_if(l.begin(), l.end(), [score](const Game& g) { return g.score == score; });
      };
      std::size_t below = 0;
      for (const Game& g : s.games) below += g.score < score;
      const auto games = count(s.games), pending = count(s.pending);
      return std::string(games ? "g" : "") + (games > 1 ? std::to_string(games) : "") + (pending ? "p" : "") +
             (pending > 1 ? std::to_string(pending) : "") + (games || pending ? "" : "-") + "(" +
             std::to_string(s.games.size()) + "/" + std::to_string(below) + ")";
    };
    std::string out = "file ";
    const auto text = file_text();
    const auto s = text ? parsed(undamaged(*text)) : std::nullopt;
    out += s ? in(*s) : "?";
    for (const fs::path& c : copies()) {
      const auto& k = parsed(undamaged(file_io::read_file(c).value_or("")));
      if (k) out += " copy " + in(*k);
    }
    for (std::size_t i = 0; i < programs_.size(); ++i) {
      if (!programs_[i]->app) continue;
      const Online& o = programs_[i]->app->online;
      out += " p" + std::to_string(i) + " " + in(o.profile);
      const auto& base = o.base.text ? parsed(*o.base.text) : std::nullopt;
      out += base ? " base " + in(*base) : " no base";
    }
    const auto it = fates_.find(score);
    if (it != fates_.end()) out += " uploads " + std::to_string(it->second.uploads);
    return out;
  }

  void fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::ostringstream os;
    os << "seed " << seed_ << ", after step " << step_count_ << ": " << why << "\nthe last steps:\n";
    for (const std::string& s : steps_) os << "  " << s << "\n";
    failure_ = os.str();
  }

  test_support::TempFolder tmp_{"history"};
  fs::path file_, record_;
  ModelFiles files_;
  ModelService service_;
  std::vector<std::unique_ptr<Program>> programs_;
  std::map<std::uint32_t, Fate> fates_;  // by score
  std::deque<std::pair<std::string, std::optional<std::string>>> texts_;  // the file's, and the record's then
  std::deque<std::string> steps_;
  std::mt19937_64 rng_;
  std::uint64_t seed_;
  int step_count_ = 0;
  int results_made_ = 0;
  bool failed_ = false;
  std::string failure_;
  std::uint32_t failed_score_ = 0;
  std::uint32_t followed_ = 0;
  int keep_steps_ = 40;
  bool touching_;
  // The ids the file held and left, the one it holds, and whether the step brought news of an
  // identity (a registration's or a sync's answer).
  std::set<std::string> left_ids_;
  // Untouched by the player: the results among the file's games after the last step, and those a
  // cut took out of them.
  std::unordered_set<std::uint32_t> games_before_, cut_;
  std::optional<Uuid> file_player_;
  bool identity_news_ = false;
  mutable std::unordered_map<std::size_t, std::optional<Stored>> parsed_;
  mutable std::unordered_map<std::string, std::pair<std::uintmax_t, std::vector<std::uint32_t>>> copy_pending_;
  mutable std::optional<std::string> text_;
  mutable bool text_read_ = false;
};

}  // namespace

// The histories of every run: seeds 1 to `histories` of each kind, and the seeds of that kind that
// once failed, each of STEPS steps on two to four programs. ZUVO_HISTORIES sets another number of
// seeds, for a longer search; ZUVO_HISTORY replays one.
constexpr int STEPS = 200;

// Seeds that failed on the way, run every time.
constexpr std::uint64_t UNTOUCHED_SEEDS[] = {326};
constexpr std::uint64_t TOUCHED_SEEDS[] = {975};

// Runs the histories of one kind; their failures, each with the same history run again following
// the result it is about.
template <std::size_t N>
void run_histories(bool touching, std::uint64_t histories, const std::uint64_t (&kept)[N]) {
  std::vector<std::uint64_t> seeds;
  if (const char* one = std::getenv("ZUVO_HISTORY")) {
    seeds = {std::strtoull(one, nullptr, 10)};
  } else {
    if (const char* n = std::getenv("ZUVO_HISTORIES")) histories = std::strtoull(n, nullptr, 10);
    for (std::uint64_t seed = 1; seed <= histories; ++seed) seeds.push_back(seed);
    for (const std::uint64_t seed : kept)
      if (seed > histories) seeds.push_back(seed);
  }
  testing::internal::CaptureStderr();  // the copies kept aside are said on standard error
  std::vector<std::string> failures;
  for (const std::uint64_t seed : seeds) {
    const int programs = 2 + int(seed % 3);
    History h(seed, programs, touching);
    if (h.run(STEPS)) continue;
    failures.push_back(h.failure());
    if (!h.failed_score()) continue;
    History again(seed, programs, touching);
    again.follow(h.failed_score());
    again.run(STEPS);
    failures.back() += "followed:\n" + again.failure();
  }
  (void)testing::internal::GetCapturedStderr();
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The programs alone on the file (the folder refusing writes at times, programs ending and
// starting again, in the middle of a save too): nothing is lost, no cut is undone, and a result
// reaches the service twice only when an answer was lost, a removal could not be saved or a
// program ended during its sync.
TEST(PlayerFileHistories, UntouchedByThePlayer) { run_histories(false, 12, UNTOUCHED_SEEDS); }

// The player damages the files, puts back older copies and deletes them as well.
TEST(PlayerFileHistories, TouchedByThePlayer) { run_histories(true, 8, TOUCHED_SEEDS); }
