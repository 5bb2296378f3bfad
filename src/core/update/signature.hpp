#pragma once
// minisign signatures over update packages, checked with libsodium: Ed25519 over the package
// ("Ed") or over its BLAKE2b-512 digest ("ED"), plus the global signature over the signature
// and its trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Takes the key line of a minisign public key file ("RW..."), or the base64 of the whole
// file (comment line and key line), as update manifests carry it.
Result<PublicKey> parse_public_key(std::string_view base64);

// Verifies a .minisig text (or its base64) over `data` and answers the trusted comment,
// which is only trusted once this succeeds.
Result<std::string> verify_signature(const PublicKey& key, std::string_view signature, std::string_view data);

// A signature names a version when its trusted comment holds exactly one field
// "version:<v>" (fields split on tabs and spaces) and <v> is the version text byte for byte.
// A comment without that field, with two of them, or with another version names none.
bool names_version(std::string_view trusted_comment, std::string_view version);

// minisign's way of printing a key id: the 8 bytes as a little-endian number in hex.
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

}  // namespace vdh::update
