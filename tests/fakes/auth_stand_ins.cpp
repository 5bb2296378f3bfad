/*
 * Serves the fake sign-in chain and a few service paths on one HTTPS server. Every logged handler
 * takes the one mutex, logs the request and its step, and compares headers and body with the exact
 * shape expected from the launcher. A mismatch is recorded as a violation while the request still
 * goes on. The handler then returns a canned answer set with answer_step, or issues a fresh token
 * that later steps check against their set of issued tokens. Tests steer it through the switch
 * methods and afterwards read the requests, the step chain, the violations and the issued secrets.
 */
#include "fakes/auth_stand_ins.hpp"

#include <algorithm>
#include <cctype>
#include <random>

#include <fmt/format.h>

namespace vdh::fakes {

namespace {

// Every authorize target and token form must carry this client id.
constexpr const char* kClientId = "00000000402b5328";

// Written here on purpose rather than borrowed from the launcher: the stand-in must not share
// the code it checks.
std::string url_encode(const std::string& text) {
  // Keeps letters, digits and "-._~", and writes any other byte as % followed by two uppercase hex
  // digits. For example, a space becomes %20 and "/" becomes %2F.
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Turns '+' into a space. A '%' is decoded only when two hex digits follow it, so a trailing "%4"
// stays as it is. For example, "a%2Bb+c" becomes "a+b c".
std::string form_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits the body on '&' and each pair at its first '='. A pair with no '=' gets an empty value,
// and an empty body gives no pairs. Order is kept, which the token handler relies on. "a=1&"
// yields ("a","1") and then ("","").
std::vector<std::pair<std::string, std::string>> parse_form(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= body.size() && !body.empty()) {
    auto amp = body.find('&', start);
    std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    auto eq = pair.find('=');
    out.emplace_back(form_decode(pair.substr(0, eq)), eq == std::string::npos ? "" : form_decode(pair.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Finds a header by case-insensitive name and returns the first match. A missing header and an
// empty one both give "".
std::string header(const httplib::Request& req, const std::string& name) {
  for (const auto& [k, v] : req.headers)
    if (lower(k) == name) return v;
  return {};
}

void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(to_compact(body), "application/json");
}

// "Bearer " is exactly seven characters. Any other scheme gives an empty token, which matches no
// issued token.
std::string bearer(const httplib::Request& req) {
  std::string value = header(req, "authorization");
  if (!value.starts_with("Bearer ")) return {};
  return value.substr(7);
}

}  // namespace

std::string AuthStandIns::step_name(Step step) {
  switch (step) {
    case Step::Authorize: return "authorize";
    case Step::Token: return "token";
    case Step::XboxUser: return "xbox";
    case Step::Xsts: return "xsts";
    case Step::MinecraftLogin: return "minecraft";
    case Step::Challenge: return "challenge";
    case Step::Profile: return "profile";
    case Step::Join: return "join";
    case Step::ServiceLogin: return "service-login";
    case Step::SessionEnd: return "session-end";
    case Step::Version: return "version";
  }
  // Reached only for a value that names no enumerator.
  return "?";
}

// The steps a full login records in chain_, in order. Authorize is left out.
const std::vector<std::string>& AuthStandIns::sign_in_chain() {
  static const std::vector<std::string> chain = {"token",     "xbox",    "xsts", "minecraft",
                                                 "challenge", "profile", "join", "service-login"};
  return chain;
}

Json AuthStandIns::player() {
  return {{"uuid", kProfileId}, {"name", kProfileName}, {"elo", 1500}, {"faction", "north"}};
}

AuthStandIns::AuthStandIns(HttpsServer& server) : base_(server.base_url()), host_("127.0.0.1") {
  std::random_device rd;
  counter_ = static_cast<int>(rd() % 100000) * 1000;  // tokens differ between stand-ins
  profile_ = {{"id", kProfileId}, {"name", kProfileName}, {"skins", Json::array()}, {"capes", Json::array()}};
  version_ = {{"minecraft", "1.20.1"},
              {"forge", "47.4.0"},
              {"mods", Json::array()},
              {"minLauncherVersion", "0.1.0"},
              {"rankedEnabled", true}};
  // Handlers are registered last, after every field they read has been set.
  install(server.server());
}

std::string AuthStandIns::redirect_url(const std::string& query) const {
  // An empty query gives the bare redirect address, with no "?".
  return base_ + "/oauth20_desktop.srf" + (query.empty() ? "" : "?" + query);
}

// ---- knobs ----

void AuthStandIns::answer_step(Step step, int status, std::string body, std::string content_type) {
  std::lock_guard l(m_);
  // One canned answer per step. A new call for the same step replaces the old answer.
  canned_[step] = {status, std::move(body), std::move(content_type)};
}
void AuthStandIns::clear_answers() {
  std::lock_guard l(m_);
  canned_.clear();
}
void AuthStandIns::set_authorize_answer(std::optional<std::string> query) {
  std::lock_guard l(m_);
  // A set query replaces the whole query of the authorize redirect, and no code is issued.
  // std::nullopt returns to issuing fresh codes.
  authorize_answer_ = std::move(query);
}
void AuthStandIns::set_authorize_as_page(bool page) {
  std::lock_guard l(m_);
  authorize_page_ = page;
}
void AuthStandIns::omit_refresh_token(bool omit) {
  std::lock_guard l(m_);
  omit_refresh_ = omit;
}
void AuthStandIns::revoke_refresh_tokens() {
  std::lock_guard l(m_);
  // Afterwards every refresh grant gets invalid_grant, until a new token is issued.
  refresh_.clear();
}
void AuthStandIns::set_profile(Json profile) {
  std::lock_guard l(m_);
  profile_ = std::move(profile);
}
void AuthStandIns::set_service_login_answer(std::optional<Json> answer) {
  std::lock_guard l(m_);
  login_answer_ = std::move(answer);
}
void AuthStandIns::set_version_record(Json record) {
  std::lock_guard l(m_);
  version_ = std::move(record);
}
void AuthStandIns::echo_in_errors(bool echo) {
  std::lock_guard l(m_);
  echo_ = echo;
}

// ---- issuing ----

std::string AuthStandIns::fresh(const std::string& kind) {
  // Must be called with m_ held. Tokens differ by counter, and every token is stored in secrets_
  // so issued_secrets can report it.
  ++counter_;
  std::string token;
  // Shaped like the real ones, with characters that need escaping in forms.
  if (kind == "code") token = fmt::format("M.C5_BAY.2.U.{:08x}-c0de-4a1b", counter_);
  else if (kind == "refresh") token = fmt::format("M.C5_BL2.-CQ{}!rt*{:06x}$", counter_, counter_ * 7919);
  else if (kind == "microsoft") token = fmt::format("EwB+A{}/ms-access{:06x}==", counter_, counter_ * 104729);
  else token = fmt::format("{}-token-{}-{:06x}", kind, counter_, counter_ * 1299709);
  secrets_.push_back(token);
  return token;
}

std::string AuthStandIns::issue_code(std::string code) {
  std::lock_guard l(m_);
  // With no code given, a fresh one is made; a given code is only recorded. Either way it goes
  // into codes_, where the token step accepts it once.
  if (code.empty()) code = fresh("code");
  else secrets_.push_back(code);
  codes_.insert(code);
  return code;
}

std::string AuthStandIns::issue_refresh_token() {
  std::lock_guard l(m_);
  auto token = fresh("refresh");
  // The token is accepted by refresh grants. It does not become last_refresh_token, which only the
  // token step sets.
  refresh_.insert(token);
  return token;
}

// ---- inspection ----

std::vector<LoggedRequest> AuthStandIns::received(const std::string& path) const {
  std::lock_guard l(m_);
  std::vector<LoggedRequest> out;
  // Matches the exact path, without the query, so requests to "/a?x=1" are listed under "/a".
  for (const auto& r : received_)
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t AuthStandIns::received_count() const {
  std::lock_guard l(m_);
  return received_.size();
}

std::vector<std::string> AuthStandIns::chain() const {
  std::lock_guard l(m_);
  return chain_;
}
std::vector<std::string> AuthStandIns::violations() const {
  std::lock_guard l(m_);
  return violations_;
}
void AuthStandIns::clear_log() {
  std::lock_guard l(m_);
  received_.clear();
  chain_.clear();
  violations_.clear();
}
std::vector<std::string> AuthStandIns::issued_secrets() const {
  std::lock_guard l(m_);
  return secrets_;
}
std::string AuthStandIns::last_refresh_token() const {
  std::lock_guard l(m_);
  return last_refresh_;
}
std::string AuthStandIns::last_session_token() const {
  std::lock_guard l(m_);
  return last_session_;
}
bool AuthStandIns::session_valid(const std::string& token) const {
  std::lock_guard l(m_);
  return sessions_.count(token) > 0;
}
std::vector<std::string> AuthStandIns::ended_sessions() const {
  std::lock_guard l(m_);
  return ended_;
}
int AuthStandIns::redirect_loads() const {
  std::lock_guard l(m_);
  return redirect_loads_;
}

// ---- helpers (called with m_ held) ----

void AuthStandIns::violation(const std::string& text) { violations_.push_back(text); }

void AuthStandIns::enter(Step step) { chain_.push_back(step_name(step)); }

void AuthStandIns::note(const httplib::Request& req) {
  LoggedRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  for (const auto& [k, v] : req.headers) {
    std::string name = lower(k);
    // Leaves out the connection details that the HTTP library adds to the request as headers.
    if (name == "remote_addr" || name == "remote_port" || name == "local_addr" || name == "local_port") continue;
    r.headers.emplace(name, v);
  }
  r.body = req.body;
  received_.push_back(std::move(r));
}

// Records the text as a violation and answers 400 with it. The token step uses this to stop before
// issuing anything.
void AuthStandIns::reject(httplib::Response& res, const std::string& text) {
  violation(text);
  answer_json(res, 400, {{"error", "stand-in: " + text}});
}

// Returns false when no answer is canned for the step, so the handler goes on to its normal
// answer. Checks done before the call have already recorded their violations.
bool AuthStandIns::canned(Step step, const httplib::Request& req, httplib::Response& res) {
  auto it = canned_.find(step);
  if (it == canned_.end()) return false;
  res.status = it->second.status;
  std::string body = it->second.body;
  if (echo_) {
    // What a careless party does: quote the request back in its error.
    std::string echoed = req.body + " " + header(req, "authorization");
    // Parsing does not throw here. Text that is not a JSON object gets the echoed request appended
    // as plain text.
    auto parsed = Json::parse(body, nullptr, false);
    if (parsed.is_object()) {
      parsed["echo"] = echoed;
      for (const char* key : {"error", "error_description"})
        if (parsed.contains(key) && parsed[key].is_string()) parsed[key] = parsed[key].get<std::string>() + " " + echoed;
      body = to_compact(parsed);
    } else {
      body += " " + echoed;
    }
  }
  res.set_content(body, it->second.content_type);
  return true;
}

// want maps lower-cased header names to required values. An empty value means any value is
// allowed, as long as the header is present. Every other header is a violation, except host,
// user-agent, content-length and the connection details. For example, profile wants
// {"authorization",""}, so "Authorization: Bearer x" passes but an added accept header is
// recorded. The user agent is then checked separately.
void AuthStandIns::check_headers(Step step, const httplib::Request& req, const std::map<std::string, std::string>& want) {
  std::set<std::string> seen;
  for (const auto& [k, v] : req.headers) {
    std::string name = lower(k);
    if (name == "host" || name == "user-agent" || name == "content-length" || name == "remote_addr" ||
        name == "remote_port" || name == "local_addr" || name == "local_port")
      continue;
    seen.insert(name);
    auto it = want.find(name);
    if (it == want.end()) {
      violation(fmt::format("{}: unexpected header {}", step_name(step), name));
    } else if (!it->second.empty() && it->second != v) {
      violation(fmt::format("{}: header {} is \"{}\", wanted \"{}\"", step_name(step), name, v, it->second));
    }
  }
  for (const auto& [name, value] : want)
    if (!seen.count(name)) violation(fmt::format("{}: header {} missing", step_name(step), name));
  if (header(req, "user-agent") != "Vdh-Launcher/0.1.27")
    violation(fmt::format("{}: user agent \"{}\"", step_name(step), header(req, "user-agent")));
}

// ---- the endpoints ----

void AuthStandIns::install(httplib::SSLServer& server) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;

  server.Get("/oauth20_authorize.srf", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Authorize);
    // The whole target must match, including parameter order, percent-encoding and the scope with
    // %20.
    std::string expected = "/oauth20_authorize.srf?client_id=" + std::string(kClientId) +
                           "&response_type=code&redirect_uri=" + url_encode(base_ + "/oauth20_desktop.srf") +
                           "&scope=XboxLive.signin%20offline_access&prompt=select_account";
    if (req.target != expected) violation(fmt::format("authorize: target {}, wanted {}", req.target, expected));
    if (canned(Step::Authorize, req, res)) return;
    std::string query;
    if (authorize_answer_) {
      query = *authorize_answer_;
    } else {
      std::string code = fresh("code");
      codes_.insert(code);
      query = "code=" + url_encode(code);
    }
    std::string target = redirect_url(query);
    // Page mode gives both a meta refresh and a link with id "continue". follow_authorize_page
    // reads that link.
    if (authorize_page_) {
      res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title>"
                      "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\"></head>"
                      "<body><p>Stand-in Microsoft sign-in.</p><a id=\"continue\" href=\"" + target +
                      "\">Continue</a></body></html>",
                      "text/html");
    } else {
      res.status = 302;
      res.set_header("Location", target);
    }
  });

  server.Get("/oauth20_desktop.srf", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    // Counts loads of the redirect page, so a test can tell whether a window reached it.
    ++redirect_loads_;
    res.set_content("the desktop redirect was loaded", "text/plain");
  });

  server.Post("/oauth20_token.srf", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Token);
    check_headers(Step::Token, req, {{"content-type", "application/x-www-form-urlencoded"}});
    auto form = parse_form(req.body);
    std::vector<std::string> keys;
    for (const auto& [k, v] : form) keys.push_back(k);
    auto field = [&](const std::string& name) {
      for (const auto& [k, v] : form)
        if (k == name) return v;
      return std::string();
    };
    // The field names must arrive in exactly this order. A form that starts with grant_type is
    // rejected even if every value is right.
    bool code_grant = keys == std::vector<std::string>{"client_id", "code", "grant_type", "redirect_uri"};
    bool refresh_grant = keys == std::vector<std::string>{"client_id", "refresh_token", "grant_type"};
    // Bad forms are rejected before the canned answer is checked, so a canned answer never hides a
    // bad form.
    if (!code_grant && !refresh_grant) return reject(res, "token: form fields " + req.body);
    if (field("client_id") != kClientId) return reject(res, "token: client_id " + field("client_id"));
    if (code_grant && (field("grant_type") != "authorization_code" ||
                       field("redirect_uri") != base_ + "/oauth20_desktop.srf"))
      return reject(res, "token: code grant fields " + req.body);
    if (refresh_grant && field("grant_type") != "refresh_token") return reject(res, "token: grant_type");
    if (canned(Step::Token, req, res)) return;

    // erase makes each code single-use: a second exchange of the same code gets invalid_grant.
    if (code_grant && !codes_.erase(field("code")))
      return answer_json(res, 400,
                         {{"error", "invalid_grant"},
                          {"error_description", "The provided value for the 'code' parameter is not valid."}});
    // Refresh tokens are only looked up, not removed, so one stays valid until
    // revoke_refresh_tokens.
    if (refresh_grant && !refresh_.count(field("refresh_token")))
      return answer_json(res, 400,
                         {{"error", "invalid_grant"},
                          {"error_description", "The refresh token has expired due to inactivity."}});
    std::string access = fresh("microsoft");
    microsoft_.insert(access);
    Json answer = {{"token_type", "bearer"},
                   {"expires_in", 86400},
                   {"scope", "XboxLive.signin offline_access"},
                   {"access_token", access},
                   {"user_id", "a3b4c5d6e7f80912"}};
    // With omit_refresh_ set, the answer has no refresh_token, and last_refresh_ keeps its earlier
    // value.
    if (!omit_refresh_) {
      std::string refresh = fresh("refresh");
      refresh_.insert(refresh);
      last_refresh_ = refresh;
      answer["refresh_token"] = refresh;
    }
    answer_json(res, 200, answer);
  });

  server.Post("/user/authenticate", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::XboxUser);
    check_headers(Step::XboxUser, req, {{"accept", "application/json"}, {"content-type", "application/json"}});
    auto body = Json::parse(req.body, nullptr, false);
    // Takes the ticket only from an object body with an object "Properties". Anything else gives
    // "", which fails both checks below.
    std::string ticket = body.is_object() && body.contains("Properties") && body["Properties"].is_object()
                             ? body["Properties"].value("RpsTicket", "")
                             : "";
    std::string access = ticket.starts_with("d=") ? ticket.substr(2) : "";
    // Rebuilds the exact body around the token that was found. Any difference in key order,
    // spacing or extra fields is then a violation, and the token's validity is checked separately.
    std::string expected = R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=)" + access + R"(","SiteName":")" +
                           host_ + R"("},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})";
    if (req.body != expected) violation("xbox: body " + req.body);
    // Both checks only record a violation. The handler still answers 200 with a new token, so the
    // chain keeps going.
    if (!microsoft_.count(access)) violation("xbox: a Microsoft token that was not issued");
    if (canned(Step::XboxUser, req, res)) return;
    std::string token = fresh("xbl");
    xbox_.insert(token);
    answer_json(res, 200,
                {{"IssueInstant", "2024-05-01T10:00:00.0000000Z"},
                 {"NotAfter", "2024-05-15T10:00:00.0000000Z"},
                 {"Token", token},
                 {"DisplayClaims", {{"xui", Json::array({{{"uhs", kUserHash}}})}}}});
  });

  server.Post("/xsts/authorize", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Xsts);
    check_headers(Step::Xsts, req, {{"accept", "application/json"}, {"content-type", "application/json"}});
    auto body = Json::parse(req.body, nullptr, false);
    std::string user_token;
    try {
      // A missing or wrongly typed path throws and is ignored. The empty token is not in xbox_, so
      // a violation follows.
      user_token = body.at("Properties").at("UserTokens").at(0).get<std::string>();
    } catch (const std::exception&) {
    }
    std::string expected = R"({"Properties":{"SandboxId":"RETAIL","UserTokens":[")" + user_token +
                           R"("]},"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})";
    if (req.body != expected) violation("xsts: body " + req.body);
    if (!xbox_.count(user_token)) violation("xsts: an Xbox user token that was not issued");
    if (canned(Step::Xsts, req, res)) return;
    std::string token = fresh("xsts");
    xsts_.insert(token);
    answer_json(res, 200,
                {{"IssueInstant", "2024-05-01T10:00:01.0000000Z"},
                 {"Token", token},
                 {"DisplayClaims", {{"xui", Json::array({{{"uhs", kUserHash}}})}}}});
  });

  server.Post("/authentication/login_with_xbox", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::MinecraftLogin);
    check_headers(Step::MinecraftLogin, req, {{"accept", "application/json"}, {"content-type", "application/json"}});
    std::string prefix = std::string(R"({"identityToken":"XBL3.0 x=)") + kUserHash + ";";
    std::string xsts;
    // The body must be the prefix, the xsts token, and then "\"}". Anything else leaves xsts
    // empty, which is recorded as a violation.
    if (req.body.starts_with(prefix) && req.body.ends_with("\"}"))
      xsts = req.body.substr(prefix.size(), req.body.size() - prefix.size() - 2);
    if (!xsts_.count(xsts)) violation("minecraft: identity token " + req.body);
    if (canned(Step::MinecraftLogin, req, res)) return;
    std::string token = fresh("minecraft");
    minecraft_.insert(token);
    answer_json(res, 200,
                {{"username", "c1d2e3f4-0000-4000-8000-000000000001"},
                 {"roles", Json::array()},
                 {"access_token", token},
                 {"token_type", "Bearer"},
                 {"expires_in", 86400}});
  });

  server.Post("/api/p2p/challenge", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Challenge);
    check_headers(Step::Challenge, req, {});
    if (!req.body.empty()) violation("challenge: a body");
    if (canned(Step::Challenge, req, res)) return;
    std::string challenge = fmt::format("{:x}", 0x5eed0000u + static_cast<unsigned>(++counter_));
    challenges_.insert(challenge);
    answer_json(res, 200, {{"serverId", challenge}, {"expiresIn", 30}});
  });

  server.Get("/minecraft/profile", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Profile);
    check_headers(Step::Profile, req, {{"authorization", ""}});
    if (canned(Step::Profile, req, res)) return;
    // An unknown token is a violation, and the answer is 401 instead of the profile.
    if (!minecraft_.count(bearer(req))) {
      violation("profile: a Minecraft token that was not issued");
      return answer_json(res, 401, {{"path", "/minecraft/profile"}, {"errorType", "UNAUTHORIZED"}});
    }
    answer_json(res, 200, profile_);
  });

  server.Post("/session/minecraft/join", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Join);
    check_headers(Step::Join, req, {{"accept", "application/json"}, {"content-type", "application/json"}});
    auto body = Json::parse(req.body, nullptr, false);
    std::string access = body.is_object() ? body.value("accessToken", "") : "";
    std::string server_id = body.is_object() ? body.value("serverId", "") : "";
    // selectedProfile is the profile's id as compact JSON. It is null when set_profile gave a
    // profile without an id.
    Json profile_id = profile_.contains("id") ? profile_["id"] : Json(nullptr);
    std::string expected = R"({"accessToken":")" + access + R"(","selectedProfile":)" + to_compact(profile_id) +
                           R"(,"serverId":")" + server_id + R"("})";
    if (req.body != expected) violation("join: body " + req.body);
    if (!minecraft_.count(access)) violation("join: a Minecraft token that was not issued");
    if (!challenges_.count(server_id)) violation("join: a server id that was not a challenge");
    if (canned(Step::Join, req, res)) return;
    // Records that this challenge was joined, for the service-login step to check.
    joined_[server_id] = to_compact(profile_id);
    res.status = 204;
  });

  server.Post("/api/launcher/login", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::ServiceLogin);
    check_headers(Step::ServiceLogin, req, {{"content-type", "application/json"}});
    auto body = Json::parse(req.body, nullptr, false);
    std::string name = body.is_object() ? body.value("name", "") : "";
    std::string server_id = body.is_object() ? body.value("serverId", "") : "";
    std::string expected = R"({"name":")" + name + R"(","serverId":")" + server_id + R"("})";
    if (req.body != expected) violation("service-login: body " + req.body);
    if (canned(Step::ServiceLogin, req, res)) return;
    // The service asks the session server whether this player joined its challenge.
    auto joined = joined_.find(server_id);
    // The name must equal the profile's name as well, so a renamed profile fails with 403.
    if (joined == joined_.end() || name != profile_.value("name", "")) {
      violation("service-login: the player did not join the challenge");
      return answer_json(res, 403, {{"error", "Not verified"}});
    }
    // Removing the record means each join is good for one service login.
    joined_.erase(joined);
    // A set answer replaces the normal one, and no session is created.
    if (login_answer_) return answer_json(res, 200, *login_answer_);
    std::string token = fresh("session");
    sessions_.insert(token);
    last_session_ = token;
    answer_json(res, 200, {{"token", token}, {"player", player()}});
  });

  server.Delete("/api/launcher/session", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::SessionEnd);
    check_headers(Step::SessionEnd, req, {{"authorization", ""}});
    if (canned(Step::SessionEnd, req, res)) return;
    std::string token = bearer(req);
    // Only a live session can be ended. Ending it again gets 401, and ended_ keeps the order in
    // which sessions ended.
    if (!sessions_.erase(token)) return answer_json(res, 401, {{"error", "Not signed in"}});
    ended_.push_back(token);
    res.status = 204;
  });

  server.Get("/api/launcher/version", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    enter(Step::Version);
    check_headers(Step::Version, req, {});
    if (canned(Step::Version, req, res)) return;
    answer_json(res, 200, version_);
  });

  // A few of the page's paths.
  server.Get("/api/launcher/me", [this](Req req, Res res) {
    std::lock_guard l(m_);
    note(req);
    // A request without a token gets a signed-out answer with status 200, while an unknown token
    // gets 401.
    if (!req.has_header("Authorization")) return answer_json(res, 200, {{"signedIn", false}});
    if (!sessions_.count(bearer(req))) return answer_json(res, 401, {{"error", "Not signed in"}});
    answer_json(res, 200, {{"signedIn", true}, {"player", player()}, {"status", {{"state", "idle"}}}});
  });
  // The handlers from here on neither take m_ nor log, so they never show up in received().
  server.Get("/api/launcher/leaderboard", [](Req, Res res) {
    answer_json(res, 200, Json::array({{{"name", kProfileName}, {"rank", 1}, {"rating", 1500}}}));
  });
  server.Get("/api/p2p/list", [](Req, Res res) { answer_json(res, 200, {{"games", Json::array()}}); });
  // Matches exactly eight letters or digits, and echoes them back as the code.
  server.Get("/api/p2p/([A-Za-z0-9]{8})", [](Req req, Res res) {
    answer_json(res, 200, {{"code", req.matches[1].str()}, {"host", "127.0.0.1"}, {"port", 25565}});
  });
  // Describes the request it got, for tests of what the launcher sends.
  auto echo = [](Req req, Res res) {
    // An absent header is reported as null, so a test can tell it apart from an empty one.
    Json auth = req.has_header("Authorization") ? Json(req.get_header_value("Authorization")) : Json(nullptr);
    Json type = req.has_header("Content-Type") ? Json(req.get_header_value("Content-Type")) : Json(nullptr);
    answer_json(res, 200,
                {{"method", req.method}, {"target", req.target}, {"authorization", auth}, {"contentType", type},
                 {"body", req.body}});
  };
  // A regex path, so any path that starts with /api/launcher/echo is answered for all six methods.
  const char* echo_path = "/api/launcher/echo.*";
  server.Get(echo_path, echo);
  server.Post(echo_path, echo);
  server.Put(echo_path, echo);
  server.Patch(echo_path, echo);
  server.Delete(echo_path, echo);
  server.Options(echo_path, echo);
}

}  // namespace vdh::fakes
