#include "fakes/match_service.hpp"

#include <algorithm>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "fakes/auth_stand_ins.hpp"

namespace vdh::fakes {

namespace {

using Req = const httplib::Request&;
using Res = httplib::Response&;
using std::chrono::milliseconds;

void answer(Res res, int status, const Json& body) {
  res.status = status;
  res.set_content(to_compact(body), "application/json");
}

void refuse(Res res, int status, const std::string& text) { answer(res, status, {{"error", text}}); }

// A success that reads nothing: an empty body, which the launcher answers as null.
void done(Res res) {
  res.status = 200;
  res.set_content("", "application/json");
}

// Malformed JSON yields null instead of throwing, so routes check is_object() before reading
// fields.
Json body_of(Req req) {
  auto v = Json::parse(req.body, nullptr, false);
  return v.is_discarded() ? Json(nullptr) : v;
}

struct MapRow {
  const char* folder;
  const char* name;
  std::vector<std::string> modes;
};

const std::vector<MapRow>& map_table() {
  static const std::vector<MapRow> maps = {
      {"frostmere", "Frostmere Pass", {"1v1", "2v2"}},
      {"ashen_vale", "Ashen Vale", {"1v1", "2v2", "3v3"}},
      {"sunken_keep", "Sunken Keep", {"2v2", "4v4"}},
      {"copper_mesa", "Copper Mesa", {"1v1", "ffa_4"}},
      {"thornwall", "Thornwall", {"3v3", "4v4"}},
      {"glimmer_isles", "Glimmer Isles", {"1v1", "2v2", "ffa_4"}},
  };
  return maps;
}

// Unknown folders come back as their own name.
std::string map_name(const std::string& folder) {
  for (const auto& m : map_table())
    if (folder == m.folder) return m.name;
  return folder;
}

// Returns folders in table order. For example, "2v2" gives frostmere, ashen_vale, sunken_keep and
// glimmer_isles.
std::vector<std::string> maps_for(const std::string& mode) {
  std::vector<std::string> out;
  for (const auto& m : map_table())
    if (std::find(m.modes.begin(), m.modes.end(), mode) != m.modes.end()) out.emplace_back(m.folder);
  return out;
}

const char* kFactions[] = {"villagers", "monsters", "piglins"};
const char* kNames[] = {"Brackwater", "Tessaly", "Orrin_K", "Marrow_Jay", "Quillon", "Sable_Wren", "Fenwick", "Ivo_Strand"};

// Only the exact prefix "Bearer " counts. Any other scheme or spelling gives an empty token, which
// signed_in refuses.
std::string bearer(Req req) {
  std::string v = req.get_header_value("Authorization");
  return v.starts_with("Bearer ") ? v.substr(7) : std::string();
}

}  // namespace

// Formats UTC with milliseconds: whole seconds go through gmtime, and the remainder is printed as
// three digits.
std::string MatchService::iso(Time t) {
  auto ms = std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", fmt::gmtime(secs), ms % 1000);
}

// "ffa_N" with one digit gives N. Otherwise the side count (one more than the number of 'v') is
// multiplied by the first digit, so "2v2" gives 4 and "3v3" gives 6. Only the first digit is read,
// and an empty mode gives 0.
int MatchService::mode_players(const std::string& mode) {
  if (mode.starts_with("ffa_") && mode.size() == 5) return mode[4] - '0';
  int sides = 1 + static_cast<int>(std::count(mode.begin(), mode.end(), 'v'));
  return mode.empty() ? 0 : sides * (mode[0] - '0');
}

// Seeds one public and one private lobby, neither owned by the player, then wires the host
// callbacks and routes before starting the run thread.
MatchService::MatchService(HttpsServer& server, MatchOptions options) : server_(server), o_(std::move(options)) {
  player_ = {{"uuid", AuthStandIns::kProfileId},
             {"name", AuthStandIns::kProfileName},
             {"rank", "Gold II"},
             {"points", 1240},
             {"wins", 12},
             {"losses", 9},
             {"optOut", false},
             {"rankedUnlocked", true}};
  Time now = Clock::now();
  Lobby pub;
  pub.id = "lb-101";
  pub.code = "MRW4JY";
  pub.host_uuid = "6a1e0c2f9b8d4e7fa3c5b1d2e4f60789";
  pub.host_name = "Marrow_Jay";
  pub.mode = "2v2";
  pub.size = 4;
  pub.map = "frostmere";
  pub.region = "eu";
  pub.is_public = true;
  pub.members = {{pub.host_uuid, "Marrow_Jay", 0, true}, {"7b2f1d3e0a9c4b8e9d6f5a4b3c2d1e0f", "Quillon", 1, true}};
  lobbies_.push_back(pub);
  Lobby priv;
  priv.id = "lb-102";
  priv.code = "K7Q2ZD";
  priv.host_uuid = "8c3e2f4a1b0d4c9fae7d6c5b4a3f2e1d";
  priv.host_name = "Sable_Wren";
  priv.map = "random";
  priv.region = "na";
  priv.fog = true;
  priv.members = {{priv.host_uuid, "Sable_Wren", 0, true}};
  lobbies_.push_back(priv);
  (void)now;

  // These callbacks arrive on the host's reader threads and lock m_ themselves.
  host_.on_connect([this](int id, long pid) { game_connected(id, pid); });
  host_.on_close([this](int id) { game_closed(id); });
  install(server.server());
  thread_ = std::thread([this] { run(); });
}

// Setting stopping_ and notifying ends the run thread's timed wait at once, so the join does not
// wait a full tick.
MatchService::~MatchService() {
  {
    std::lock_guard l(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MatchService::set_session_check(std::function<bool(const std::string&)> check) {
  std::lock_guard l(m_);
  session_check_ = std::move(check);
}

void MatchService::set_version_source(std::function<Json()> source) {
  std::lock_guard l(m_);
  version_source_ = std::move(source);
}

std::string MatchService::player_uuid() const { return AuthStandIns::kProfileId; }
std::string MatchService::player_name() const { return AuthStandIns::kProfileName; }

void MatchService::set_options(const MatchOptions& options) {
  std::lock_guard l(m_);
  o_ = options;
}

MatchOptions MatchService::options() const {
  std::lock_guard l(m_);
  return o_;
}

// Ticks every o_.tick_ms, but no faster than every 5 ms, and wakes waiters after each advance. The
// wait releases m_, so routes run between ticks.
void MatchService::run() {
  std::unique_lock l(m_);
  while (!stopping_) {
    advance(Clock::now());
    cv_.notify_all();
    cv_.wait_for(l, milliseconds(std::max(5, o_.tick_ms)));
  }
}

// Polls state() every 20 ms, which also advances the run. pred is checked before the deadline, so
// even a zero timeout evaluates it once.
bool MatchService::wait_for(const std::function<bool(const Json&)>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(state())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

// Each character takes one linear congruential step of rng_ and uses bits 16 and up, modulo the
// alphabet's 32 characters. The codes therefore depend only on rng_'s starting value and the
// number of codes drawn.
std::string MatchService::next_code(int length) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < length; ++i) {
    rng_ = rng_ * 1103515245u + 12345u;
    out.push_back(alphabet[(rng_ >> 16) % (sizeof alphabet - 1)]);
  }
  return out;
}

MatchService::Lobby* MatchService::find_lobby(const std::string& id) {
  for (auto& l : lobbies_)
    if (l.id == id) return &l;
  return nullptr;
}

// The player's lobby is held by id, so a lobby erased from lobbies_ simply makes this null.
MatchService::Lobby* MatchService::own_lobby() { return lobby_id_.empty() ? nullptr : find_lobby(lobby_id_); }

// ---- the run ----

void MatchService::make_offer(Time now) {
  Offer o;
  o.id = ++next_offer_ + 700;
  o.queue = queue_->queue;
  o.region = queue_->region;
  // Only ranked_1v1 is a 1v1. Any other queue becomes 2v2, with four players and a fog vote.
  o.mode = o.queue == "ranked_1v1" ? "1v1" : "2v2";
  o.players = mode_players(o.mode);
  o.created = now;
  o.expires = now + milliseconds(o_.accept_window_ms);
  o.with_fog = o.queue != "ranked_1v1";
  auto fitting = maps_for(o.mode);
  // Picks up to three candidates, starting at an offset that moves with the offer counter. For
  // example, 2v2 (four fitting maps) with counter 2 gives sunken_keep, glimmer_isles and
  // frostmere.
  for (std::size_t i = 0; i < fitting.size() && o.candidates.size() < 3; ++i)
    o.candidates.push_back(fitting[(i + static_cast<std::size_t>(next_offer_)) % fitting.size()]);
  // Each candidate starts at zero votes, and the vote route refuses any map not in this table.
  for (const auto& c : o.candidates) o.map_votes[c] = 0;
  offer_ = o;
}

// Replaces any current match. Its id and instance both come from the match counter; when the
// counter becomes 1, the id is m-4101 and the instance in eu is eu-4.
void MatchService::start_match(Time now, const std::string& mode, const std::string& map, const std::string& region,
                               bool ranked, std::vector<MatchPlayer> players, const std::string& lobby_id) {
  Match m;
  m.id = fmt::format("m-{}", 4100 + ++next_match_);
  m.mode = mode;
  m.map = map;
  m.region = region;
  m.ranked = ranked;
  m.instance = fmt::format("{}-{}", region, 3 + next_match_);
  m.players = std::move(players);
  m.created = now;
  m.lobby_id = lobby_id;
  match_ = m;
}

// The player's team is found by name. With won true that team wins; otherwise every other team
// wins. Ranked matches move points by +18 or -15 and unranked ones by 0, so a ranked loss at 1240
// reports delta -15 and points 1225. Duration counts from started, or is 0 if it was never set.
Json MatchService::result_json(const Match& m, Time now, bool won) {
  int own_team = 0;
  for (const auto& p : m.players)
    if (p.name == player_name()) own_team = p.team;
  int delta = m.ranked ? (won ? 18 : -15) : 0;
  int points = player_.value("points", 0) + delta;
  Json players = Json::array();
  for (const auto& p : m.players) {
    bool side_won = (p.team == own_team) == won;
    Json row = {{"name", p.name}, {"isBot", p.bot}, {"team", p.team}, {"faction", p.faction}};
    if (m.ranked && !p.bot) row["delta"] = side_won ? 18 : -15;
    players.push_back(row);
  }
  long secs = m.started ? std::chrono::duration_cast<std::chrono::seconds>(now - *m.started).count() : 0;
  return {{"matchId", m.id},   {"winner", won},          {"ranked", m.ranked},   {"mode", m.mode},
          {"map", m.map},      {"durationSeconds", secs}, {"delta", delta},       {"points", points},
          {"players", players}, {"voided", false},        {"faction", "villagers"}, {"finishedAt", iso(now)}};
}

void MatchService::finish_match(Time now, bool won) {
  // The match is copied out and cleared before end_all, so a game reconnecting now finds no match
  // and is told to end.
  Match m = *match_;
  match_.reset();
  host_.end_all();
  // Spectated matches leave no result, history entry or point change.
  if (m.role == "spectator") return;
  Json result = result_json(m, now, won);
  last_result_ = result;
  // History keeps the newest result first.
  history_.insert(history_.begin(), result);
  player_["points"] = result["points"];
  player_[won ? "wins" : "losses"] = player_.value(won ? "wins" : "losses", 0) + 1;
}

// Phases are checked in this order within one call, so a single call can end a vote and start its
// match. Deadlines compare against now instead of counting ticks, so a late tick catches up.
void MatchService::advance(Time now) {
  // An offer appears offer_after_ms after queuing, but only while there is no offer or match.
  if (queue_ && !offer_ && !match_ && now >= queue_->since + milliseconds(o_.offer_after_ms)) make_offer(now);

  if (offer_ && !offer_->vote) {
    Offer& o = *offer_;
    // The others count as accepted at others_accept_ms after creation, or at the player's accept
    // if that is later. The vote begins once both moments have passed.
    Time everyone = std::max(o.accepted_at, o.created + milliseconds(o_.others_accept_ms));
    // A decline by the others keeps the player queued and restarts the queue clock.
    if (o.others_decline) {
      offer_.reset();  // back in the queue
      queue_->since = now;
    } else if (o.accepted && now >= everyone) {
      o.vote = true;
      o.vote_start = now;
      o.vote_ends = now + milliseconds(o_.vote_ms);
    } else if (now >= o.expires) {
      offer_.reset();
      queue_.reset();
    }
  }
  if (offer_ && offer_->vote) {
    Offer& o = *offer_;
    // The others' votes land one by one, the k-th at vote_ms*k/(2*players) after the vote starts,
    // so all land before half the vote. For example, vote_ms 10000 with 4 players puts them at
    // 1250, 2500 and 3750 ms. They cycle through the candidates and alternate fog on and off.
    int bots = o.players - 1;
    while (o.bots_voted < bots &&
           now >= o.vote_start + milliseconds(static_cast<long>(o_.vote_ms) * (o.bots_voted + 1) / (2 * o.players))) {
      o.map_votes[o.candidates[static_cast<std::size_t>(o.bots_voted) % o.candidates.size()]]++;
      if (o.with_fog) (o.bots_voted % 2 == 0 ? o.fog_on : o.fog_off)++;
      o.bots_voted++;
    }
    // The map with most votes wins. On a tie the earlier candidate keeps it, since only a strictly
    // higher count replaces the choice.
    if (now >= o.vote_ends) {
      std::string map = o.candidates.empty() ? "frostmere" : o.candidates[0];
      int best = -1;
      for (const auto& c : o.candidates)
        if (o.map_votes[c] > best) best = o.map_votes[c], map = c;
      std::vector<MatchPlayer> players;
      // The player is on team 0, and other players with an index below per_team join team 0 while
      // the rest join team 1. Four players give the player plus one ally against two; in a 1v1 the
      // single opponent is on team 1.
      int per_team = std::max(1, o.players / 2);
      players.push_back({player_name(), 0, false, "villagers"});
      for (int i = 1; i < o.players; ++i)
        players.push_back({kNames[(i - 1) % 8], i < per_team ? 0 : 1, false, kFactions[i % 3]});
      // Only the ranked queue gives a ranked match, and matchmade matches carry no lobby id.
      start_match(now, o.mode, map, o.region, o.queue == "ranked_1v1", players, "");
      offer_.reset();
      queue_.reset();
    }
  }

  // A lobby starts once its countdown has passed and no match exists. Seated members (team >= 0)
  // play, spectating members are left out, and bots on alternating teams fill the empty seats up
  // to size. An unset map or "random" falls back to the first fitting map, or frostmere.
  if (Lobby* l = own_lobby(); l && l->start_at && now >= *l->start_at && !match_) {
    std::vector<MatchPlayer> players;
    for (const auto& mem : l->members)
      if (mem.team >= 0) players.push_back({mem.name, mem.team, false, kFactions[players.size() % 3]});
    for (int i = static_cast<int>(players.size()); i < l->size; ++i)
      players.push_back({fmt::format("Bot {}", i), i % 2, true, kFactions[i % 3]});
    std::string map = l->map && *l->map != "random" ? *l->map : (maps_for(l->mode).empty() ? "frostmere" : maps_for(l->mode)[0]);
    start_match(now, l->mode, map, l->region, false, players, l->id);
    // The lobby is removed once its match starts, so own_lobby returns null from here on.
    lobbies_.erase(std::remove_if(lobbies_.begin(), lobbies_.end(), [&](const Lobby& x) { return x.id == lobby_id_; }),
                   lobbies_.end());
    lobby_id_.clear();
  }

  if (match_) {
    Match& m = *match_;
    // The host address is named only after host_after_ms; until then game_connected tells games to
    // end.
    if (!m.host_named && now >= m.created + milliseconds(o_.host_after_ms)) m.host_named = true;
    // A crash is sent at most once per match, crash_after_ms after the game connected. A negative
    // value turns it off.
    if (m.connected && m.state == "RUNNING" && o_.crash_after_ms >= 0 && !m.crashed &&
        now >= m.connected_at + milliseconds(o_.crash_after_ms)) {
      m.crashed = true;
      host_.send(m.connection, "crash");
    }
    // The match finishes game_ms after the latest connection, not after its start, so a rejoin
    // restarts that clock.
    if (m.state == "RUNNING" && m.started && m.connected && now >= m.connected_at + milliseconds(o_.game_ms)) {
      m.state = "FINISHED";
      m.finished_at = now;
    }
    // After end_grace_ms the result is settled with o_.win. A game that stays away past its rejoin
    // deadline settles as a loss.
    if (m.state == "FINISHED" && now >= m.finished_at + milliseconds(o_.end_grace_ms)) {
      finish_match(now, o_.win);
    } else if (!m.connected && m.rejoin_deadline && now >= *m.rejoin_deadline) {
      finish_match(now, false);
    }
  }
}

// Every greeting is counted and its pid kept, even when there is nothing to play; such a game is
// told to end at once. Otherwise it becomes the match's connection, clears any rejoin deadline and
// sets the match running.
void MatchService::game_connected(int id, long pid) {
  std::lock_guard l(m_);
  Time now = Clock::now();
  ++connects_;
  seen_pids_.push_back(pid);
  game_pids_[id] = pid;
  if (!match_ || !match_->host_named || match_->state == "FINISHED") {
    host_.send(id, "end");  // nothing to play
    return;
  }
  Match& m = *match_;
  m.connected = true;
  m.connection = id;
  m.connected_at = now;
  m.rejoin_deadline.reset();
  // started is set only on the first connection, so result durations count from it.
  if (!m.started) m.started = now;
  m.state = "RUNNING";
  // What the game may show: the time until the match ends and the game is told so, and the map.
  host_.send(id, fmt::format("info {} {}", o_.game_ms + o_.end_grace_ms, map_name(m.map)));
  cv_.notify_all();
}

// Only the match's current connection matters; closing any other connection just removes its pid.
// A running player match then gets rejoin_window_ms to reconnect, while a spectated one gets no
// deadline.
void MatchService::game_closed(int id) {
  std::lock_guard l(m_);
  game_pids_.erase(id);
  if (!match_ || match_->connection != id) return;
  match_->connected = false;
  match_->connection = 0;
  if (match_->state == "RUNNING" && match_->role != "spectator")
    match_->rejoin_deadline = Clock::now() + milliseconds(o_.rejoin_window_ms);
  cv_.notify_all();
}

// ---- records ----

Json MatchService::offer_json(const Offer& o, Time now) const {
  // The others' accepted count grows linearly over others_accept_ms and is full once the vote
  // starts. For example, 4 players with 1500 of 3000 ms gone gives 1 of 3 by integer division,
  // plus the player if accepted. A non-positive window counts them all at once.
  int others = o.players - 1;
  long since = std::chrono::duration_cast<milliseconds>(now - o.created).count();
  int others_in = o_.others_accept_ms <= 0 ? others
                                           : static_cast<int>(std::min<long>(others, since * others / o_.others_accept_ms));
  if (o.vote) others_in = others;
  Json candidates = Json::array();
  for (const auto& c : o.candidates) candidates.push_back({{"folder", c}, {"name", map_name(c)}});
  Json j = {{"id", o.id},
            {"now", iso(now)},
            {"phase", o.vote ? "vote" : "accept"},
            {"expiresAt", iso(o.expires)},
            {"players", o.players},
            {"acceptedCount", others_in + (o.accepted ? 1 : 0)},
            {"accepted", o.accepted},
            {"queue", o.queue},
            {"mode", o.mode},
            {"region", o.region},
            {"candidates", candidates}};
  if (o.vote) {
    j["voteEndsAt"] = iso(o.vote_ends);
    j["mapVotes"] = o.map_votes;
    if (o.with_fog) j["fogVotes"] = {{"on", o.fog_on}, {"off", o.fog_off}};
    Json mine = Json::object();
    if (o.my_map) mine["map"] = *o.my_map;
    if (o.my_fog) mine["fog"] = *o.my_fog;
    j["myVote"] = mine;
    // Counts the others' votes, plus one if the player cast either kind of vote.
    j["voted"] = o.bots_voted + ((o.my_map || o.my_fog) ? 1 : 0);
    j["total"] = o.players;
  }
  return j;
}

Json MatchService::match_json(const Match& m) const {
  Json players = Json::array();
  for (const auto& p : m.players) players.push_back({{"name", p.name}, {"team", p.team}});
  Json j = {{"matchId", m.id},     {"state", m.state},   {"role", m.role},     {"connected", m.connected},
            {"port", host_.port()}, {"ranked", m.ranked}, {"mode", m.mode},     {"map", m.map},
            {"region", m.region},  {"instance", m.instance}, {"players", players}};
  // The match's host appears only once host_named is set, and the port is always the game host's.
  if (m.host_named) j["host"] = "127.0.0.1";
  if (m.started) j["startedAt"] = iso(*m.started);
  if (m.rejoin_deadline) j["rejoinDeadline"] = iso(*m.rejoin_deadline);
  return j;
}

Json MatchService::lobby_json(const Lobby& l, Time now) const {
  Json members = Json::array();
  for (const auto& m : l.members) members.push_back({{"uuid", m.uuid}, {"name", m.name}, {"team", m.team}, {"ready", m.ready}});
  Json j = {{"id", l.id},
            {"code", l.code},
            {"hostUuid", l.host_uuid},
            {"size", l.size},
            {"capacity", l.size},
            {"mode", l.mode},
            {"region", l.region},
            {"public", l.is_public},
            {"fogOfWar", l.fog},
            {"lockAlliances", l.lock_alliances},
            {"coCommanders", l.co_commanders},
            {"soldiersPerTeam", l.soldiers},
            {"now", iso(now)},
            {"members", members}};
  if (l.map) j["map"] = *l.map;
  if (l.start_at) j["startAt"] = iso(*l.start_at);
  return j;
}

Json MatchService::summary_json(const Lobby& l) const {
  Json j = {{"id", l.id},         {"host", l.host_name},
            {"mode", l.mode},     {"fogOfWar", l.fog},
            {"players", static_cast<int>(l.members.size())}, {"capacity", l.size},
            {"size", l.size},     {"public", l.is_public},
            {"region", l.region}};
  if (l.map) j["map"] = *l.map;
  return j;
}

Json MatchService::maps_json() const {
  Json out = Json::array();
  for (const auto& m : map_table()) out.push_back({{"folder", m.folder}, {"name", m.name}, {"modes", m.modes}});
  return out;
}

// Appends three fixed ranked 1v1 games after the real history, so it always has at least three
// entries. The streak counts equal outcomes from the newest entry, positive for wins and negative
// for losses. With no real games the history reads won, lost, won, giving 1.
Json MatchService::profile_json() const {
  Json history = history_;
  Time t = Clock::now() - std::chrono::hours(26);
  const char* maps[] = {"ashen_vale", "frostmere", "copper_mesa"};
  for (int i = 0; i < 3; ++i) {
    bool won = i != 1;
    history.push_back({{"matchId", fmt::format("m-{}", 3990 + i)},
                       {"winner", won},
                       {"ranked", true},
                       {"mode", "1v1"},
                       {"map", maps[i]},
                       {"durationSeconds", 610 + 97 * i},
                       {"delta", won ? 17 : -14},
                       {"voided", false},
                       {"faction", kFactions[i]},
                       {"finishedAt", iso(t - std::chrono::hours(5 * i))},
                       {"players", Json::array({{{"name", player_name()}, {"isBot", false}, {"team", 0}},
                                                {{"name", kNames[i]}, {"isBot", false}, {"team", 1}}})}});
  }
  int streak = 0;
  for (const auto& h : history) {
    bool won = h.value("winner", false);
    if (streak == 0) streak = won ? 1 : -1;
    else if ((streak > 0) == won) streak += won ? 1 : -1;
    else break;
  }
  return {{"factions", Json::array({{{"faction", "villagers"}, {"games", 14}, {"wins", 9}},
                                     {{"faction", "monsters"}, {"games", 6}, {"wins", 2}},
                                     {{"faction", "piglins"}, {"games", 1}, {"wins", 1}}})},
          {"history", history},
          {"currentStreak", streak}};
}

// status holds a key only for each part present, so an idle player without a punishment option
// gets an empty object. A punishment's expiry is recomputed on every call, 20 hours ahead.
Json MatchService::me_json(Time now) {
  Json status = Json::object();
  if (queue_) status["queue"] = {{"queue", queue_->queue}, {"region", queue_->region}, {"since", iso(queue_->since)}};
  if (offer_) status["offer"] = offer_json(*offer_, now);
  if (match_) status["match"] = match_json(*match_);
  if (!lobby_id_.empty()) status["lobby"] = {{"id", lobby_id_}};
  if (!last_result_.is_null()) status["lastResult"] = last_result_;
  if (!o_.punishment.empty())
    status["punishment"] = {{"type", o_.punishment},
                            {"expiresAt", iso(now + std::chrono::hours(20))},
                            {"reason", "Leaving ranked matches early."}};
  return {{"player", player_}, {"status", status}};
}

// Phase priority is match, then offer (vote or offer), then queue, else idle. gamePids lists every
// pid ever greeted, while connectedGames counts the open ones.
Json MatchService::state() {
  std::lock_guard l(m_);
  Time now = Clock::now();
  advance(now);
  std::string phase = match_ ? "match" : offer_ ? (offer_->vote ? "vote" : "offer") : queue_ ? "queue" : "idle";
  Json me = me_json(now);
  Json lobby = nullptr;
  if (Lobby* lb = own_lobby()) lobby = lobby_json(*lb, now);
  Json pids = Json::array();
  for (long p : seen_pids_) pids.push_back(p);
  return {{"phase", phase},
          {"status", me["status"]},
          {"player", player_},
          {"lobby", lobby},
          {"gameConnects", connects_},
          {"gamePids", pids},
          {"connectedGames", static_cast<int>(game_pids_.size())},
          {"gamePort", host_.port()}};
}

// Test hooks that run after advancing. Each returns ok or an error object, and the route maps
// these to 200 or 400.
Json MatchService::control(const std::string& command, const Json& args) {
  std::lock_guard l(m_);
  Time now = Clock::now();
  advance(now);
  if (command == "expire-session") {
    // Every token seen so far is refused from now on; a new token still signs in.
    expired_tokens_.insert(seen_tokens_.begin(), seen_tokens_.end());
  } else if (command == "lobby-join") {
    Lobby* lb = own_lobby();
    if (!lb) return {{"error", "not in a lobby"}};
    int seated = static_cast<int>(std::count_if(lb->members.begin(), lb->members.end(), [](const Member& m) { return m.team >= 0; }));
    std::string name = args.is_object() ? args.value("name", "Brackwater") : "Brackwater";
    Member m{fmt::format("0b5e7d9f1a3c4e6f8{:015x}", lb->members.size()), name, seated < lb->size ? seated % 2 : -1, false};
    lb->members.push_back(m);
    return {{"ok", true}, {"uuid", m.uuid}};
  } else if (command == "lobby-ready") {
    Lobby* lb = own_lobby();
    if (!lb) return {{"error", "not in a lobby"}};
    for (auto& m : lb->members)
      if (m.uuid != player_uuid()) m.ready = true;
  } else if (command == "lobby-leave-other") {
    Lobby* lb = own_lobby();
    if (!lb) return {{"error", "not in a lobby"}};
    // Removes everyone but the player.
    std::erase_if(lb->members, [&](const Member& m) { return m.uuid != player_uuid(); });
  } else if (command == "crash") {
    if (!match_ || !match_->connected) return {{"error", "no connected game"}};
    match_->crashed = true;
    host_.send(match_->connection, "crash");
  } else if (command == "end-match") {
    if (!match_) return {{"error", "no match"}};
    match_->state = "FINISHED";
    match_->finished_at = now;
  } else if (command == "end-vote") {
    if (!offer_ || !offer_->vote) return {{"error", "no vote running"}};
    // Moving vote_ends to now and advancing again starts the match within this call.
    offer_->vote_ends = now;
    advance(now);
  } else if (command == "others-decline") {
    if (!offer_ || offer_->vote) return {{"error", "no offer in its accept phase"}};
    offer_->others_decline = true;
    advance(now);
  } else if (command == "set") {
    if (!args.is_object()) return {{"error", "set takes an object"}};
    // Only integer values are taken; other keys and types are ignored.
    auto set = [&](const char* key, int& field) {
      if (args.contains(key) && args[key].is_number_integer()) field = args[key].get<int>();
    };
    set("offerAfterMs", o_.offer_after_ms);
    set("acceptWindowMs", o_.accept_window_ms);
    set("othersAcceptMs", o_.others_accept_ms);
    set("voteMs", o_.vote_ms);
    set("hostAfterMs", o_.host_after_ms);
    set("gameMs", o_.game_ms);
    set("endGraceMs", o_.end_grace_ms);
    set("lobbyCountdownMs", o_.lobby_countdown_ms);
    set("rejoinWindowMs", o_.rejoin_window_ms);
    set("crashAfterMs", o_.crash_after_ms);
    if (args.contains("win") && args["win"].is_boolean()) o_.win = args["win"].get<bool>();
    if (args.contains("punishment") && args["punishment"].is_string()) o_.punishment = args["punishment"].get<std::string>();
  } else {
    return {{"error", "unknown command " + command}};
  }
  cv_.notify_all();
  return {{"ok", true}};
}

// A token passes when present, not expired and accepted by the optional session check. Each
// accepted token is remembered so expire-session can revoke it later.
bool MatchService::signed_in(const httplib::Request& req) {
  std::string token = bearer(req);
  if (token.empty() || expired_tokens_.count(token)) return false;
  if (session_check_ && !session_check_(token)) return false;
  seen_tokens_.insert(token);
  return true;
}

// ---- routes ----

void MatchService::install(httplib::SSLServer& s) {
  // Every page route: signed in, the run advanced to now, then the body.
  auto page = [this](auto body) {
    // Each wrapped route locks m_, answers 401 unless signed in, advances to now, runs its body
    // and wakes waiters.
    return [this, body](Req req, Res res) {
      std::lock_guard l(m_);
      if (!signed_in(req)) return refuse(res, 401, "Not signed in");
      Time now = Clock::now();
      advance(now);
      body(req, res, now);
      cv_.notify_all();
    };
  };

  // Open without a session and run without holding m_. The version source is copied under the lock
  // and called after releasing it.
  s.Get("/api/launcher/version", [this](Req, Res res) {
    std::function<Json()> source;
    {
      std::lock_guard l(m_);
      source = version_source_;
    }
    answer(res, 200, source ? source() : Json{{"minecraft", "1.20.1"}, {"forge", "47.4.0"}, {"mods", Json::array()},
                                              {"minLauncherVersion", "0.1.0"}, {"rankedEnabled", true}});
  });

  s.Get("/api/launcher/me", page([this](Req, Res res, Time now) { answer(res, 200, me_json(now)); }));

  s.Get("/api/launcher/stats", page([this](Req, Res res, Time) {
    // Fixed figures, plus one while the player is in a match or queue.
    answer(res, 200, {{"online", 1284 + (match_ ? 1 : 0)}, {"inQueue", 37 + (queue_ ? 1 : 0)}});
  }));
  s.Get("/api/launcher/queues", page([this](Req, Res res, Time) {
    bool r = queue_ && queue_->queue == "ranked_1v1", c = queue_ && queue_->queue == "unranked_2v2";
    answer(res, 200, Json::array({{{"id", "ranked_1v1"}, {"name", "Ranked 1v1"}, {"waiting", 12 + (r ? 1 : 0)}},
                                  {{"id", "unranked_2v2"}, {"name", "Casual 2v2"}, {"waiting", 25 + (c ? 1 : 0)}}}));
  }));
  s.Get("/api/launcher/live", page([this](Req, Res res, Time now) {
    auto players = [](std::initializer_list<std::pair<const char*, int>> list) {
      Json out = Json::array();
      int points = 1510;
      // Points fall by 37 per listed player, starting at 1473.
      for (auto [n, t] : list) out.push_back({{"name", n}, {"team", t}, {"points", points -= 37}});
      return out;
    };
    answer(res, 200,
           Json::array({{{"matchId", "live-1"},
                         {"map", "sunken_keep"},
                         {"mode", "2v2"},
                         {"ranked", false},
                         {"region", "eu"},
                         {"players", players({{"Fenwick", 0}, {"Tessaly", 0}, {"Orrin_K", 1}, {"Ivo_Strand", 1}})},
                         {"spectators", 3},
                         {"maxSpectators", 10},
                         {"startedAt", iso(now - std::chrono::minutes(7))}},
                        {{"matchId", "live-2"},
                         {"map", "frostmere"},
                         {"mode", "1v1"},
                         {"ranked", true},
                         {"region", "na"},
                         {"players", players({{"Quillon", 0}, {"Sable_Wren", 1}})},
                         {"spectators", 11},
                         {"startedAt", iso(now - std::chrono::minutes(3))}},
                        {{"matchId", "live-3"},
                         {"map", "copper_mesa"},
                         {"mode", "ffa_4"},
                         {"ranked", false},
                         {"region", "as"},
                         {"players", players({{"Marrow_Jay", 0}, {"Brackwater", 1}, {"Fenwick", 2}, {"Orrin_K", 3}})},
                         {"spectators", 0},
                         {"maxSpectators", 4},
                         {"startedAt", iso(now - std::chrono::seconds(50))}}}));
  }));
  s.Get("/api/launcher/lobbies", page([this](Req, Res res, Time) {
    Json out = Json::array();
    for (const auto& l : lobbies_)
      if (l.is_public || l.id == lobby_id_) out.push_back(summary_json(l));
    answer(res, 200, out);
  }));
  s.Get("/api/p2p/list", page([](Req, Res res, Time) {
    answer(res, 200, {{"games", Json::array({{{"hostName", "Quillon"}, {"players", 3}}, {{"hostName", "Tessaly"}, {"players", 2}}})}});
  }));
  // The 8-character code is upper-cased. Two fixed codes are peer games, and a code starting with
  // a lobby's code names that lobby.
  s.Get("/api/p2p/([A-Za-z0-9]{8})", page([this](Req req, Res res, Time) {
    std::string code = req.matches[1].str();
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    if (code == "QUILL123" || code == "TESSA456") return answer(res, 200, {{"type", "p2p"}, {"code", code}});
    for (const auto& l : lobbies_)
      if (code.starts_with(l.code)) return answer(res, 200, {{"type", "network"}, {"code", l.code}});
    refuse(res, 404, "not_found");
  }));
  s.Get("/api/launcher/maps", page([this](Req, Res res, Time) { answer(res, 200, maps_json()); }));
  s.Get("/api/launcher/news", page([this](Req, Res res, Time now) {
    std::string base = server_.base_url();
    answer(res, 200,
           Json::array({{{"version", "1.4.2"},
                         {"date", iso(now - std::chrono::hours(30))},
                         {"changelog", "## Matchmaking\n- Offers arrive faster in quiet hours\n- **Fog of war** is voted on in casual games\n## Maps\n- New map: Glimmer Isles"},
                         {"url", base + "/news/1.4.2"}},
                        {{"version", "1.4.1"},
                         {"date", iso(now - std::chrono::hours(24 * 12))},
                         {"changelog", "- Lobby codes can be copied\n- Fixed a crash when leaving a lobby during its countdown"},
                         {"url", base + "/news/1.4.1"}}}));
  }));
  s.Get("/api/launcher/regions", page([this](Req, Res res, Time) {
    std::string ping = fmt::format("127.0.0.1:{}", server_.port());
    answer(res, 200, Json::array({{{"code", "eu"}, {"name", "Europe"}, {"pingHost", ping}, {"players", 812}},
                                  {{"code", "na"}, {"name", "North America"}, {"pingHost", ping}, {"players", 356}},
                                  {{"code", "as"}, {"name", "Asia"}, {"pingHost", ping}}}));
  }));
  s.Get("/api/launcher/profile/([^/]+)", page([this](Req, Res res, Time) { answer(res, 200, profile_json()); }));
  // Fake rows lose 23 points each from 2480. Unless opted out, the player is placed before the
  // first row at or below their points, and counts toward limit, which is clamped to 1..100 (a
  // non-number gives 1). For example, 1240 points sit before row 54 at 1238, at position 55.
  s.Get("/api/launcher/leaderboard", page([this](Req req, Res res, Time) {
    int limit = 100;
    if (req.has_param("limit")) limit = std::clamp(std::atoi(req.get_param_value("limit").c_str()), 1, 100);
    Json rows = Json::array();
    int own_points = player_.value("points", 0);
    bool own_listed = false;
    for (int i = 0, pos = 1; pos <= limit; ++i) {
      int points = 2480 - i * 23;
      if (!own_listed && !player_.value("optOut", false) && points <= own_points) {
        rows.push_back({{"position", pos++}, {"uuid", player_uuid()}, {"name", player_name()}, {"mainFaction", "villagers"},
                        {"points", own_points}, {"wins", player_["wins"]}, {"losses", player_["losses"]}});
        own_listed = true;
        if (pos > limit) break;
      }
      rows.push_back({{"position", pos++},
                      {"uuid", fmt::format("{:032x}", 0xabc000 + i)},
                      {"name", fmt::format("{}{}", kNames[i % 8], i / 8 ? std::to_string(i / 8) : "")},
                      {"mainFaction", kFactions[i % 3]},
                      {"points", points},
                      {"wins", 80 - i / 2},
                      {"losses", 20 + i / 3}});
    }
    answer(res, 200, rows);
  }));
  s.Get("/api/launcher/lobbies/([^/]+)", page([this](Req req, Res res, Time now) {
    Lobby* l = find_lobby(req.matches[1].str());
    if (!l) return refuse(res, 404, "not_found");
    answer(res, 200, lobby_json(*l, now));
  }));

  // Checks run in order: sanction, queue name, region, existing match, ranked unlock. A new queue
  // replaces the old one and drops any offer.
  s.Post("/api/launcher/queue", page([this](Req req, Res res, Time now) {
    Json b = body_of(req);
    std::string queue = b.is_object() ? b.value("queue", "") : "";
    std::string region = b.is_object() ? b.value("region", "") : "";
    if (o_.punishment == "ban" || o_.punishment == "queue_ban") return refuse(res, 403, "You can't queue while a sanction is active.");
    if (queue != "ranked_1v1" && queue != "unranked_2v2") return refuse(res, 400, "Unknown queue.");
    if (region.empty()) return refuse(res, 400, "Pick a region first.");
    if (match_) return refuse(res, 409, "You are already in a match.");
    if (queue == "ranked_1v1" && !player_.value("rankedUnlocked", false)) return refuse(res, 403, "Ranked is locked.");
    queue_ = Queue{queue, region, now};
    offer_.reset();
    done(res);
  }));
  // Leaving the queue keeps an offer the player already accepted.
  s.Delete("/api/launcher/queue", page([this](Req, Res res, Time) {
    queue_.reset();
    if (offer_ && !offer_->accepted) offer_.reset();
    done(res);
  }));
  // Accept can be repeated and is ignored during the vote, while decline drops offer and queue. A
  // vote body sets the map vote, or else the fog vote when fog is on the ballot. A repeat vote
  // moves the player's earlier vote.
  s.Post("/api/launcher/offer/([^/]+)/(accept|decline|vote)", page([this](Req req, Res res, Time now) {
    if (!offer_ || std::to_string(offer_->id) != req.matches[1].str()) return refuse(res, 404, "This offer is gone.");
    std::string action = req.matches[2].str();
    Offer& o = *offer_;
    if (action == "accept") {
      if (o.vote) return done(res);
      if (!o.accepted) o.accepted = true, o.accepted_at = now;
      return done(res);
    }
    if (action == "decline") {
      offer_.reset();
      queue_.reset();
      return done(res);
    }
    if (!o.vote) return refuse(res, 409, "The vote has not started.");
    Json b = body_of(req);
    if (b.is_object() && b.contains("map") && b["map"].is_string()) {
      std::string map = b["map"].get<std::string>();
      if (!o.map_votes.count(map)) return refuse(res, 400, "That map is not on the ballot.");
      if (o.my_map) o.map_votes[*o.my_map]--;
      o.my_map = map;
      o.map_votes[map]++;
      return done(res);
    }
    if (b.is_object() && b.contains("fog") && b["fog"].is_boolean() && o.with_fog) {
      bool fog = b["fog"].get<bool>();
      if (o.my_fog) (*o.my_fog ? o.fog_on : o.fog_off)--;
      o.my_fog = fog;
      (fog ? o.fog_on : o.fog_off)++;
      return done(res);
    }
    refuse(res, 400, "Nothing to vote on.");
  }));
  // Leaving a running match as a player settles it as a loss. Otherwise the match is dropped
  // without a result.
  s.Post("/api/launcher/match/([^/]+)/leave", page([this](Req req, Res res, Time now) {
    if (!match_ || match_->id != req.matches[1].str()) return refuse(res, 404, "You are not in that match.");
    if (match_->role != "spectator" && match_->state == "RUNNING") {
      finish_match(now, false);
    } else {
      match_.reset();
      host_.end_all();
    }
    done(res);
  }));
  // Only live-1 and live-3 can be watched. They become a spectated match that is already running
  // with its host named, so a game may connect at once.
  s.Post("/api/launcher/live/([^/]+)/watch", page([this](Req req, Res res, Time now) {
    std::string id = req.matches[1].str();
    if (match_) return refuse(res, 409, "You are already in a match.");
    if (id == "live-2") return refuse(res, 403, "Ranked matches cannot be watched.");
    if (id != "live-1" && id != "live-3") return refuse(res, 404, "That match is over.");
    bool ffa = id == "live-3";
    std::vector<MatchPlayer> players;
    if (ffa) {
      players = {{"Marrow_Jay", 0, false, "villagers"}, {"Brackwater", 1, false, "monsters"}, {"Fenwick", 2, false, "piglins"}, {"Orrin_K", 3, false, "villagers"}};
    } else {
      players = {{"Fenwick", 0, false, "villagers"}, {"Tessaly", 0, false, "monsters"}, {"Orrin_K", 1, false, "piglins"}, {"Ivo_Strand", 1, false, "villagers"}};
    }
    start_match(now, ffa ? "ffa_4" : "2v2", ffa ? "copper_mesa" : "sunken_keep", ffa ? "as" : "eu", false, players, "");
    match_->id = id;
    match_->role = "spectator";
    match_->host_named = true;
    match_->state = "RUNNING";
    match_->started = now - std::chrono::minutes(ffa ? 1 : 7);
    answer(res, 200, {{"ok", true}});
  }));

  // The player becomes host and the only seated member. Mode, size and map keep Lobby's defaults
  // until settings change them.
  s.Post("/api/launcher/lobbies", page([this](Req req, Res res, Time now) {
    if (own_lobby()) return refuse(res, 409, "You are already in a lobby.");
    Json b = body_of(req);
    Lobby l;
    l.id = fmt::format("lb-{}", ++next_lobby_);
    l.code = next_code(6);
    l.host_uuid = player_uuid();
    l.host_name = player_name();
    l.region = b.is_object() ? b.value("region", "eu") : "eu";
    l.members = {{player_uuid(), player_name(), 0, true}};
    lobbies_.push_back(l);
    lobby_id_ = l.id;
    answer(res, 200, lobby_json(l, now));
  }));
  // A code finds private lobbies too, while an id finds only public ones; with duplicate codes the
  // last lobby wins. The player takes the next seat, on team seated % 2.
  s.Post("/api/launcher/lobbies/join", page([this](Req req, Res res, Time now) {
    if (own_lobby()) return refuse(res, 409, "You are already in a lobby.");
    Json b = body_of(req);
    Lobby* l = nullptr;
    bool by_code = false;
    if (b.is_object() && b.contains("code") && b["code"].is_string()) {
      by_code = true;
      for (auto& x : lobbies_)
        if (x.code == b["code"].get<std::string>()) l = &x;
    } else if (b.is_object() && b.contains("id")) {
      std::string id = b["id"].is_string() ? b["id"].get<std::string>() : b["id"].dump();
      l = find_lobby(id);
    }
    if (!l) return refuse(res, 404, "No lobby with that code.");
    if (!l->is_public && !by_code) return refuse(res, 403, "This lobby is private.");
    int seated = static_cast<int>(std::count_if(l->members.begin(), l->members.end(), [](const Member& m) { return m.team >= 0; }));
    if (seated >= l->size) return refuse(res, 409, "This lobby is full.");
    l->members.push_back({player_uuid(), player_name(), seated % 2, false});
    lobby_id_ = l->id;
    answer(res, 200, lobby_json(*l, now));
  }));
  // leave and ready are open to every member, and the other actions need the host. A host leaving,
  // or the last member leaving, deletes the lobby.
  s.Post("/api/launcher/lobbies/([^/]+)/(settings|kick|host|ready|start|cancel|leave)", page([this](Req req, Res res, Time now) {
    Lobby* l = find_lobby(req.matches[1].str());
    if (!l || l->id != lobby_id_) return refuse(res, 404, "You are not in that lobby.");
    std::string action = req.matches[2].str();
    bool host = l->host_uuid == player_uuid();
    Json b = body_of(req);
    if (!b.is_object()) b = Json::object();
    if (action == "leave") {
      std::erase_if(l->members, [&](const Member& m) { return m.uuid == player_uuid(); });
      if (host || l->members.empty()) {
        std::string id = l->id;
        std::erase_if(lobbies_, [&](const Lobby& x) { return x.id == id; });
      }
      lobby_id_.clear();
      return done(res);
    }
    if (action == "ready") {
      for (auto& m : l->members)
        if (m.uuid == player_uuid()) m.ready = b.value("ready", true);
      return answer(res, 200, lobby_json(*l, now));
    }
    if (!host) return refuse(res, 403, "Only the host can do that.");
    if (action == "settings") {
      if (l->start_at) return refuse(res, 409, "The lobby is starting.");
      for (auto [key, field] : {std::pair{"public", &l->is_public}, {"fogOfWar", &l->fog}, {"lockAlliances", &l->lock_alliances},
                                {"coCommanders", &l->co_commanders}})
        if (b.contains(key) && b[key].is_boolean()) *field = b[key].get<bool>();
      if (b.contains("mode") && b["mode"].is_string()) {
        std::string mode = b["mode"].get<std::string>();
        // A mode must seat 2 to 8 players: "4v4" gives 8 and passes, while "ffa_9" gives 9 and is
        // refused.
        if (mode_players(mode) < 2 || mode_players(mode) > 8) return refuse(res, 400, "Unknown mode.");
        l->mode = mode;
        l->size = mode_players(mode);
      }
      // A null map clears the choice; other types are ignored.
      if (b.contains("map")) {
        if (b["map"].is_null()) l->map.reset();
        else if (b["map"].is_string()) l->map = b["map"].get<std::string>();
      }
    } else if (action == "kick" || action == "host") {
      std::string uuid = b.value("uuid", "");
      auto it = std::find_if(l->members.begin(), l->members.end(), [&](const Member& m) { return m.uuid == uuid; });
      // The player can neither kick themselves nor hand the host role to themselves.
      if (it == l->members.end() || uuid == player_uuid()) return refuse(res, 400, "No such member.");
      if (action == "kick") l->members.erase(it);
      else l->host_uuid = uuid, l->host_name = it->name;
    } else if (action == "start") {
      // Start needs a second member and a chosen map, where "random" counts. advance then runs out
      // the countdown.
      if (l->members.size() < 2) return refuse(res, 409, "Waiting for more players.");
      if (!l->map) return refuse(res, 409, "Pick a map first.");
      l->start_at = now + milliseconds(o_.lobby_countdown_ms);
    } else if (action == "cancel") {
      l->start_at.reset();
    }
    answer(res, 200, lobby_json(*l, now));
  }));
  s.Post("/api/launcher/settings", page([this](Req req, Res res, Time) {
    Json b = body_of(req);
    if (!b.is_object() || !b.contains("optOut") || !b["optOut"].is_boolean()) return refuse(res, 400, "optOut must be a boolean.");
    player_["optOut"] = b["optOut"];
    done(res);
  }));

  // Control of the stand-in, for tests and the demo (loopback only, no session).
  s.Get("/control/state", [this](Req, Res res) { answer(res, 200, state()); });
  // Control requests are left out, so tests see only the launcher's traffic.
  s.Get("/control/requests", [this](Req, Res res) {
    Json out = Json::array();
    for (const auto& r : server_.requests())
      if (!r.path.starts_with("/control/"))
        out.push_back({{"method", r.method}, {"target", r.target}, {"status", r.status}, {"userAgent", r.header("user-agent")}});
    answer(res, 200, out);
  });
  // Command names are lower-case letters and hyphens. A body that is not JSON reaches control as
  // null.
  s.Post("/control/([a-z-]+)", [this](Req req, Res res) {
    Json result = control(req.matches[1].str(), body_of(req));
    answer(res, result.contains("error") ? 400 : 200, result);
  });
}

}  // namespace vdh::fakes
