#pragma once
// A Launcher wired to the sign-in stand-ins, an in-memory credential store and a fake window
// system.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "auth/credentials.hpp"
#include "context/launcher.hpp"
#include "fakes/auth_credential_store.hpp"
#include "fakes/auth_stand_ins.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "net/http_client.hpp"

namespace vdh::auth::testing {

class AuthTest : public ::testing::Test {
 protected:
  using Step = fakes::AuthStandIns::Step;

  AuthTest()
      : stand_ins(server), app(tmp.path()), st(fakes::make_launcher(fakes::settings_for(server.base_url()))),
        store(std::make_shared<fakes::MemoryCredentialStore>()) {
    st->credentials = store;
  }

  std::optional<std::string> stored() const { return store->get("vdh-launcher", "microsoft"); }
  void store_token(const std::string& token) { store->put("vdh-launcher", "microsoft", token); }
  std::optional<Session> session() {
    return st->session.with([](const std::optional<Session>& s) { return s; });
  }
  void set_session(Session s) {
    st->session.with([&](std::optional<Session>& current) { current = std::move(s); });
  }

  // No token the stand-ins handed out may reach a text the page or a log could show.
  void expect_no_secret_in(const std::string& text) const {
    for (const auto& secret : stand_ins.issued_secrets()) {
      for (const auto& form : {secret, net::form_encode({{"", secret}}).substr(1), net::percent_encode(secret)})
        EXPECT_EQ(text.find(form), std::string::npos) << "token " << secret << " in: " << text;
    }
  }

  fakes::HttpsServer server;
  fakes::AuthStandIns stand_ins;
  fakes::TempDir tmp;
  fakes::FakeAppHandle app;
  std::unique_ptr<Launcher> st;
  std::shared_ptr<fakes::MemoryCredentialStore> store;
};

}  // namespace vdh::auth::testing
