// The system credential store on Linux: the Secret Service (gnome-keyring, KWallet) via libsecret.
#include <libsecret/secret.h>

#include <mutex>

#include "platform/credential_store.hpp"

namespace vdh::platform {

namespace {

const SecretSchema* entry_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "net.vardenholt.launcher.Credential";
    // Entries are found by their attributes alone, whatever wrote them.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The attribute table of one entry; it borrows the two strings.
class Attributes {
 public:
  // The table is created without free functions, so it stores pointers into the caller's strings
  // and unref releases only the table itself.
  Attributes(const std::string& service, const std::string& account)
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// Takes ownership of the GError and frees it; a null error, or one without text, still yields an
// Error with fallback wording.
Error take_error(GError* error) {
  std::string text = error && error->message ? error->message : "secret service error";
  if (error) g_error_free(error);
  return Error::credential(std::move(text));
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    SecretService* ss = setup();
    if (!ss) return fail(Error::credential(std::string(kNoDefaultCredentialStore)));
    // These copies give the attribute table NUL-terminated strings; they are declared before
    // attrs, so they are destroyed after it and its pointers stay valid.
    std::string svc(service), acc(account);
    Attributes attrs(svc, acc);
    // The label names the entry for people browsing the keyring: service "x" and account "y" give
    // "x (y)".
    std::string label = svc + " (" + acc + ")";
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    gboolean ok = secret_service_store_sync(ss, entry_schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                            label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    // A FALSE return with no GError still fails, using take_error's fallback text.
    if (!ok || error) return fail(take_error(error));
    return {};
  }

  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    SecretService* ss = setup();
    if (!ss) return fail(Error::credential(std::string(kNoDefaultCredentialStore)));
    std::string svc(service), acc(account);
    Attributes attrs(svc, acc);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(ss, entry_schema(), attrs.get(), nullptr, &error);
    // Any error is a failure even if a value came back, and that value is released first.
    if (error) {
      if (value) secret_value_unref(value);
      return fail(take_error(error));
    }
    // No value and no error means nothing is stored, which is success with an empty optional.
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The length from secret_value_get is used, so bytes after an embedded zero are kept; a null
    // pointer gives an empty string.
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(text));
  }

  Result<void> remove(std::string_view service, std::string_view account) override {
    SecretService* ss = setup();
    if (!ss) return fail(Error::credential(std::string(kNoDefaultCredentialStore)));
    std::string svc(service), acc(account);
    Attributes attrs(svc, acc);
    GError* error = nullptr;
    // FALSE without an error only means that nothing matched.
    secret_service_clear_sync(ss, entry_schema(), attrs.get(), nullptr, &error);
    if (error) return fail(take_error(error));
    return {};
  }

 private:
  // Connects once per process; a failed connection is kept and never retried.
  SecretService* setup() {
    std::call_once(once_, [this] {
      GError* error = nullptr;
      service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
      if (error) {
        g_error_free(error);
        // An object returned together with an error is dropped, so service_ is either usable or
        // null, and null makes every operation answer kNoDefaultCredentialStore.
        if (service_) g_object_unref(service_);
        service_ = nullptr;
      }
    });
    return service_;
  }

  std::once_flag once_;
  SecretService* service_ = nullptr;
};

}  // namespace

// A function-local static is built once on the first call, and every caller shares the same store;
// the service connection itself waits for the first operation.
std::shared_ptr<CredentialStore> system_credential_store() {
  static const std::shared_ptr<CredentialStore> store = std::make_shared<SecretServiceStore>();
  return store;
}

}  // namespace vdh::platform
