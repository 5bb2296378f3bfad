#pragma once
// Stand-ins for every party of the sign-in: Microsoft's authorize page and token endpoint,
// Xbox Live, XSTS, Minecraft services, the session server and the maker's service (challenge,
// login, session end, version and a few page paths). They register on one HttpsServer, so
// settings_for(server.base_url()) points every base at them.
//
// Each handler checks what the launcher must send (form and JSON bodies byte for byte, the
// headers, and that the chain's earlier steps issued the tokens it carries) and notes every
// deviation in violations(); a deviating request is answered 400 with a JSON `error`.
// Tokens are issued fresh and valid only where they were issued.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/https_server.hpp"
#include "net/json.hpp"

namespace vdh::fakes {

class AuthStandIns {
 public:
  // Steps of the chain, named as chain() reports them.
  enum class Step {
    Authorize,      // GET /oauth20_authorize.srf
    Token,          // POST /oauth20_token.srf
    XboxUser,       // POST /user/authenticate
    Xsts,           // POST /xsts/authorize
    MinecraftLogin, // POST /authentication/login_with_xbox
    Challenge,      // POST /api/p2p/challenge
    Profile,        // GET /minecraft/profile
    Join,           // POST /session/minecraft/join
    ServiceLogin,   // POST /api/launcher/login
    SessionEnd,     // DELETE /api/launcher/session
    Version,        // GET /api/launcher/version
  };
  static std::string step_name(Step step);

  // The order in which a whole sign-in walks the steps after the authorize page.
  static const std::vector<std::string>& sign_in_chain();

  static constexpr const char* kProfileId = "4f1d2c3b5a6978879695a4b3c2d1e0f9";
  static constexpr const char* kProfileName = "Hollow_Fen";
  static constexpr const char* kUserHash = "2533274790395904";

  explicit AuthStandIns(HttpsServer& server);
  AuthStandIns(const AuthStandIns&) = delete;
  AuthStandIns& operator=(const AuthStandIns&) = delete;

  std::string base_url() const { return base_; }
  // base + "/oauth20_desktop.srf" [+ "?" + query]
  std::string redirect_url(const std::string& query = {}) const;

  // ---- knobs (all take effect for the following requests) ----

  // Answers a step with this status and body instead of its normal answer (an error, or an odd
  // success); the request is still checked and logged, and no token is issued.
  void answer_step(Step step, int status, std::string body, std::string content_type = "application/json");
  void clear_answers();
  // What the authorize page sends back to the desktop redirect, as a query ("error=access_denied").
  // Unset: a fresh code.
  void set_authorize_answer(std::optional<std::string> query);
  // Serve the authorize page as an HTML page that moves on by itself, instead of a 302.
  void set_authorize_as_page(bool page);
  // Token answers without `refresh_token`.
  void omit_refresh_token(bool omit);
  // Every refresh token issued so far stops working ("invalid_grant").
  void revoke_refresh_tokens();
  // The profile object answered by GET /minecraft/profile.
  void set_profile(Json profile);
  // Replaces the service's sign-in answer ({token, player} by default).
  void set_service_login_answer(std::optional<Json> answer);
  void set_version_record(Json record);
  // Answers set with answer_step echo what the launcher sent (body and Authorization), as a
  // careless party might; for tests that no token reaches an error text.
  void echo_in_errors(bool echo);

  // ---- issuing, for tests that start half-way ----

  // A code the token endpoint accepts once (a fresh one when empty).
  std::string issue_code(std::string code = {});
  // A refresh token the token endpoint accepts, as a stored entry would hold it.
  std::string issue_refresh_token();

  // ---- inspection ----

  // The requests the stand-ins received at this path, noted before they answered (the
  // server's own log is written after the answer has gone out).
  std::vector<LoggedRequest> received(const std::string& path) const;
  std::size_t received_count() const;
  // Step names in the order they were served (the authorize page included).
  std::vector<std::string> chain() const;
  std::vector<std::string> violations() const;
  void clear_log();
  // Every token handed out so far (codes, refresh, access, Xbox, XSTS, Minecraft, session).
  std::vector<std::string> issued_secrets() const;
  // The newest refresh token and session token handed out.
  std::string last_refresh_token() const;
  std::string last_session_token() const;
  bool session_valid(const std::string& token) const;
  // Service sessions ended by DELETE /api/launcher/session.
  std::vector<std::string> ended_sessions() const;
  // How often the desktop redirect itself was loaded (a sign-in window must never load it).
  int redirect_loads() const;
  // The player object the service answers for the stand-in profile.
  static Json player();

 private:
  struct Canned {
    int status;
    std::string body;
    std::string content_type;
  };
  void install(httplib::SSLServer& server);
  void violation(const std::string& text);
  std::string fresh(const std::string& kind);
  // Records the step in the chain.
  void enter(Step step);
  void note(const httplib::Request& req);
  // Answers the canned answer of a step, if one is set.
  bool canned(Step step, const httplib::Request& req, httplib::Response& res);
  // Checks that exactly these headers were sent besides Host, User-Agent and Content-Length;
  // an empty expected value accepts any value.
  void check_headers(Step step, const httplib::Request& req, const std::map<std::string, std::string>& want);
  // Notes a violation and answers 400 with it.
  void reject(httplib::Response& res, const std::string& text);

  std::string base_;
  std::string host_;
  mutable std::mutex m_;
  std::map<Step, Canned> canned_;
  std::optional<std::string> authorize_answer_;
  bool authorize_page_ = false;
  bool omit_refresh_ = false;
  bool echo_ = false;
  Json profile_;
  std::optional<Json> login_answer_;
  Json version_;
  int counter_ = 0;
  std::vector<LoggedRequest> received_;
  std::vector<std::string> chain_;
  std::vector<std::string> violations_;
  std::vector<std::string> secrets_;
  std::set<std::string> codes_, refresh_, microsoft_, xbox_, xsts_, minecraft_, challenges_, sessions_;
  std::map<std::string, std::string> joined_;  // challenge -> profile id
  std::vector<std::string> ended_;
  std::string last_refresh_, last_session_;
  int redirect_loads_ = 0;
};

}  // namespace vdh::fakes
