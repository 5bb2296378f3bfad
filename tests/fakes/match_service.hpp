#pragma once
// The maker's service as the page uses it: every page path under /api/launcher/ and /api/p2p/
// with plausible data, and a small deterministic matchmaking run for the one signed-in player:
// queue -> offer -> the others accept -> map vote -> match without a host -> the host appears
// (the GameHost listener) -> the game connects -> the match ends -> lastResult. Lobbies, watched
// matches and the lists answer from fixed tables. Delays are options so tests can shorten them.
//
// Register it on its server before the sign-in stand-ins and the mirror: cpp-httplib answers
// with the first route that matches.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/game_host.hpp"
#include "fakes/https_server.hpp"
#include "net/json.hpp"

namespace vdh::fakes {

struct MatchOptions {
  int offer_after_ms = 3000;     // in the queue until the offer
  int accept_window_ms = 15000;  // the offer's accept phase
  int others_accept_ms = 1500;   // after the player's accept until everyone has accepted
  int vote_ms = 8000;            // the map vote
  int host_after_ms = 2500;      // match made until its server is named
  int game_ms = 30000;           // connected until the match is decided
  int end_grace_ms = 3000;       // decided ("FINISHED") until the server sends the games home
  int lobby_countdown_ms = 5000; // a lobby's start countdown
  int rejoin_window_ms = 180000; // a crashed player's slot stays open this long
  int crash_after_ms = -1;       // >= 0: the game is told to crash this long after it connected (once)
  bool win = true;               // the player's side wins
  std::string punishment;        // "queue_ban", "ban": an active sanction
  int tick_ms = 50;              // how often the run advances on its own
};

class MatchService {
 public:
  MatchService(HttpsServer& server, MatchOptions options = {});
  ~MatchService();
  MatchService(const MatchService&) = delete;
  MatchService& operator=(const MatchService&) = delete;

  // Decides whether a bearer token is a live session (set by whoever issues sessions).
  void set_session_check(std::function<bool(const std::string&)> check);
  // The version record answered by GET /api/launcher/version.
  void set_version_source(std::function<Json()> source);

  int game_port() const { return host_.port(); }
  std::string player_uuid() const;
  std::string player_name() const;

  // Drives the simulation from outside: "expire-session", "lobby-join", "lobby-ready",
  // "lobby-leave-other", "crash", "end-match", "end-vote", "others-decline". Answers {ok, ...} or {error}.
  Json control(const std::string& command, const Json& args = Json::object());
  // What the run is doing now, for tests and the control endpoint.
  Json state();
  // Shortens or lengthens delays from now on.
  void set_options(const MatchOptions& options);
  MatchOptions options() const;

  // Waits until `pred` holds on state(); false after the time-out.
  bool wait_for(const std::function<bool(const Json&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  using Clock = std::chrono::system_clock;
  using Time = Clock::time_point;

  struct Queue {
    std::string queue, region;
    Time since;
  };
  struct Offer {
    int id = 0;
    std::string queue, mode, region;
    int players = 2;
    Time created, expires, accepted_at, vote_start, vote_ends;
    bool accepted = false;
    bool vote = false;
    std::vector<std::string> candidates;
    std::map<std::string, int> map_votes;
    int fog_on = 0, fog_off = 0;
    bool with_fog = false;
    std::optional<std::string> my_map;
    std::optional<bool> my_fog;
    int bots_voted = 0;
    bool others_decline = false;
  };
  struct MatchPlayer {
    std::string name;
    int team = 0;
    bool bot = false;
    std::string faction;
  };
  struct Match {
    std::string id;
    std::string state = "READY";
    std::string role = "player";
    bool connected = false;
    bool host_named = false;
    bool ranked = false;
    std::string mode, map, region, instance;
    std::vector<MatchPlayer> players;
    Time created, connected_at, finished_at;
    std::optional<Time> started, rejoin_deadline;
    int connection = 0;  // the game host's connection id, 0 when none
    bool crashed = false;
    std::string lobby_id;
  };
  struct Member {
    std::string uuid, name;
    int team = 0;
    bool ready = false;
  };
  struct Lobby {
    std::string id, code, host_uuid, host_name, mode = "1v1", region;
    std::optional<std::string> map;
    int size = 2;
    bool is_public = false, fog = false, lock_alliances = false, co_commanders = false;
    int soldiers = 0;
    std::optional<Time> start_at;
    std::vector<Member> members;
  };

  void install(httplib::SSLServer& server);
  void run();
  void advance(Time now);  // under m_
  bool signed_in(const httplib::Request& req);
  Json me_json(Time now);
  Json offer_json(const Offer& o, Time now) const;
  Json match_json(const Match& m) const;
  Json lobby_json(const Lobby& l, Time now) const;
  Json summary_json(const Lobby& l) const;
  Json maps_json() const;
  Json profile_json() const;
  Json result_json(const Match& m, Time now, bool won);
  void make_offer(Time now);
  void start_match(Time now, const std::string& mode, const std::string& map, const std::string& region, bool ranked,
                   std::vector<MatchPlayer> players, const std::string& lobby_id);
  void finish_match(Time now, bool won);
  Lobby* find_lobby(const std::string& id);
  Lobby* own_lobby();
  std::string next_code(int length);
  void game_connected(int id, long pid);
  void game_closed(int id);
  static std::string iso(Time t);
  static int mode_players(const std::string& mode);

  HttpsServer& server_;
  GameHost host_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  MatchOptions o_;
  std::function<bool(const std::string&)> session_check_;
  std::function<Json()> version_source_;

  std::set<std::string> seen_tokens_, expired_tokens_;
  std::optional<Queue> queue_;
  std::optional<Offer> offer_;
  std::optional<Match> match_;
  Json last_result_;
  Json history_ = Json::array();
  std::vector<Lobby> lobbies_;  // the player's (if any) and the listed ones
  std::string lobby_id_;        // the player's lobby, "" when none
  Json player_;
  int next_offer_ = 0, next_match_ = 0, next_lobby_ = 0;
  unsigned rng_ = 12345;
  std::map<int, long> game_pids_;  // connection id -> pid
  std::vector<long> seen_pids_;
  int connects_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vdh::fakes
