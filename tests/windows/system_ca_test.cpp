// The Windows certificate store is what the client trusts: a root in the current user's ROOT
// store lets in a client that has no extra CA file. Its own serial suite, since the store is
// the prefix's and other suites check that the stand-ins' CA alone is not trusted.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "net/http_client.hpp"

namespace vdh {
namespace {

// The stand-ins' CA in the user's ROOT store while it lives.
class TestCaInRootStore {
 public:
  TestCaInRootStore() {
    const std::string pem = fakes::read_file(fakes::TestCa::get().ca_file);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return;
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr))
      return;
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store_)
      CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                       CERT_STORE_ADD_REPLACE_EXISTING, &added_);
  }
  ~TestCaInRootStore() {
    if (added_) CertDeleteCertificateFromStore(added_);
    if (store_) CertCloseStore(store_, 0);
  }
  TestCaInRootStore(const TestCaInRootStore&) = delete;
  TestCaInRootStore& operator=(const TestCaInRootStore&) = delete;
  bool ok() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

Result<net::Response> get(const net::Client& client, const std::string& url) {
  return client.send({"GET", url, {}, std::nullopt, {}});
}

TEST(SystemStore, ARootOfTheUserStoreIsTrustedWhileItIsThere) {
  fakes::HttpsServer server;
  server.server().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  {
    TestCaInRootStore root;
    ASSERT_TRUE(root.ok());
    auto client = net::Client::create({std::string(net::kUserAgent), ""});
    ASSERT_TRUE(client);
    auto r = get(**client, server.base_url() + "/x");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, 200);
    // The extra file adds to the store, it does not replace it.
    auto with_file = net::Client::create({std::string(net::kUserAgent), fakes::TestCa::get().ca_file.string()});
    ASSERT_TRUE(with_file);
    EXPECT_TRUE(get(**with_file, server.base_url() + "/x"));
  }
  auto later = net::Client::create({std::string(net::kUserAgent), ""});
  ASSERT_TRUE(later);
  EXPECT_FALSE(get(**later, server.base_url() + "/x"));
}

}  // namespace
}  // namespace vdh
