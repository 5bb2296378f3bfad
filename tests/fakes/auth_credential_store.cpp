/*
 * Keeps credentials in memory, keyed by the pair (service, account). A single mutex guards every
 * method, so test threads and launcher threads can use the store at the same time. write and read
 * obey the failure switches set by fail_writes and fail_reads; remove ignores them. get and put
 * bypass the switches. Counters track how many times write and remove were called.
 */
#include "fakes/auth_credential_store.hpp"

namespace vdh::fakes {

Result<void> MemoryCredentialStore::write(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard l(m_);
  // The count goes up before the failure check, so failed writes are counted too.
  ++writes_;
  if (write_error_) return fail(Error::credential(*write_error_));
  // Writing the same pair again replaces the stored secret.
  entries_[{std::string(service), std::string(account)}] = std::string(secret);
  return {};
}

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view service, std::string_view account) {
  std::lock_guard l(m_);
  if (fail_reads_) return fail(Error::credential("the stored secret cannot be read"));
  auto it = entries_.find({std::string(service), std::string(account)});
  // A missing entry is a success holding an empty optional, not an error.
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Result<void> MemoryCredentialStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard l(m_);
  // Removing an entry that does not exist still counts and still succeeds.
  ++removes_;
  entries_.erase({std::string(service), std::string(account)});
  return {};
}

void MemoryCredentialStore::fail_writes(std::optional<std::string> text) {
  std::lock_guard l(m_);
  write_error_ = std::move(text);
}

void MemoryCredentialStore::fail_reads(bool fail) {
  std::lock_guard l(m_);
  fail_reads_ = fail;
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& service, const std::string& account) const {
  std::lock_guard l(m_);
  auto it = entries_.find({service, account});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::put(const std::string& service, const std::string& account, const std::string& secret) {
  std::lock_guard l(m_);
  entries_[{service, account}] = secret;
}

std::size_t MemoryCredentialStore::size() const {
  std::lock_guard l(m_);
  return entries_.size();
}

int MemoryCredentialStore::writes() const {
  std::lock_guard l(m_);
  return writes_;
}

int MemoryCredentialStore::removes() const {
  std::lock_guard l(m_);
  return removes_;
}

}  // namespace vdh::fakes
