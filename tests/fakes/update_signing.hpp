#pragma once
// Update signatures in minisign's formats: made by Debian's minisign program, an implementation
// independent of ours (on Windows, where it does not run, by libsodium in update_signing_windows.cpp).
#include <filesystem>
#include <string>
#include <string_view>

namespace vdh::fakes {

// A fresh minisign key pair without a password, made in `dir`.
class MinisignKey {
 public:
  explicit MinisignKey(std::filesystem::path dir);

  // The key line of the public key file ("RW...").
  std::string public_key_line() const;
  // The base64 of the whole public key file (152 characters), as the setting holds it.
  std::string public_key_setting() const;

  // The .minisig text for `data`; the pre-hashed form unless `legacy`.
  std::string sign(std::string_view data, const std::string& trusted_comment, bool legacy = false) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path pub_;
  std::filesystem::path sec_;
};

std::string base64_encode(std::string_view data);

}  // namespace vdh::fakes
