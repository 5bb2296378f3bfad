#pragma once
// An in-memory credential store for tests, with knobs for the failures of a real one.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace vdh::fakes {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override;
  Result<void> remove(std::string_view service, std::string_view account) override;

  // Every write fails with this text (none when unset).
  void fail_writes(std::optional<std::string> text);
  // Every read fails (as an unreadable entry does).
  void fail_reads(bool fail);

  // The secret of one entry, bypassing the knobs.
  std::optional<std::string> get(const std::string& service, const std::string& account) const;
  void put(const std::string& service, const std::string& account, const std::string& secret);
  std::size_t size() const;
  int writes() const;
  int removes() const;

 private:
  mutable std::mutex m_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<std::string> write_error_;
  bool fail_reads_ = false;
  int writes_ = 0;
  int removes_ = 0;
};

}  // namespace vdh::fakes
