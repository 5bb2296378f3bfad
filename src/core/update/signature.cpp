/*
 * Parses minisign public keys and signature files and checks an update package against them with
 * libsodium. parse_public_key accepts either the base64 key line or the base64 of a whole key
 * file, and both reach key_from_blob, which splits a 2-byte algorithm tag, an 8-byte key id and
 * the 32-byte Ed25519 key. verify_signature decodes the four signature lines and requires the
 * signature's key id to equal the trusted key's. It then verifies the package, or its BLAKE2b-512
 * digest for "ED", and then the global signature over the signature and its trusted comment; only
 * after both does it return that comment. names_version then looks for one version field in the
 * returned comment.
 */
#include "update/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace vdh::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The signature line decodes to 2 + 8 + 64 = 74 bytes: the algorithm tag, the key id, then the
// Ed25519 signature.
constexpr std::size_t kSignatureBlob = 2 + 8 + crypto_sign_BYTES;  // algorithm, key id, signature
// The key line decodes to 2 + 8 + 32 = 42 bytes, with the same tag and key-id layout as the
// signature line.
constexpr std::size_t kKeyBlob = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

// The static runs sodium_init once, with thread-safe initialisation. A failure is kept, so every
// later verification fails as well. A result of 1 (already initialised) still counts as ready.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Strict: the whole text must be padded standard base64, nothing skipped.
std::optional<std::string> base64_decode(std::string_view text) {
  // Each 4 base64 characters give at most 3 bytes, plus slack. For example, 56 characters get a
  // 45-byte buffer, and resize trims it to the decoded length.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Lines of a minisign file; a trailing line break (and CR before LF) is allowed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty text gives no lines. Because the loop stops once the text is used up, a final line break
  // adds no empty line: "a\r\nb\n" gives "a" and "b". Blank lines in the middle are kept, so
  // "a\n\nb" gives three lines.
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Error bad_key(std::string_view why) { return Error::update(fmt::format("invalid updater public key: {}", why)); }
Error bad_signature(std::string_view why) { return Error::update(fmt::format("invalid update signature: {}", why)); }

Result<PublicKey> key_from_blob(std::string_view blob) {
  // The size must be exactly 42 and the tag "Ed". Bytes 2 to 9 are the key id and bytes 10 to 41
  // the key.
  if (blob.size() != kKeyBlob || blob.substr(0, 2) != "Ed") return fail(bad_key("not a minisign Ed25519 public key"));
  PublicKey key;
  std::copy_n(bytes(blob) + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes(blob) + 10, key.key.size(), key.key.begin());
  return key;
}

}  // namespace

// Bytes are printed last to first. Id bytes 01 02 … 08 print as "0807060504030201".
std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail(bad_key("no key is configured"));
  auto decoded = base64_decode(text);
  if (!decoded) return fail(bad_key("not base64"));
  // A decoded length of exactly 42 is taken as the key line itself. Any other length is read as a
  // whole key file.
  if (decoded->size() == kKeyBlob) return key_from_blob(*decoded);
  // The base64 of a whole public key file: a comment line, then the key line.
  auto lines = lines_of(*decoded);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return fail(bad_key("not a minisign public key"));
  // Lines after the key line may only be empty, so a trailing blank line passes but any further
  // text fails.
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) return fail(bad_key("unexpected text after the key line"));
  auto blob = base64_decode(lines[1]);
  if (!blob) return fail(bad_key("the key line is not base64"));
  return key_from_blob(*blob);
}

Result<std::string> verify_signature(const PublicKey& key, std::string_view signature, std::string_view data) {
  if (!sodium_ready()) return fail(Error::update("cannot initialise libsodium"));
  std::string owned;
  signature = trim(signature);
  // Raw .minisig text starts with the untrusted prefix, and anything else is decoded as base64 of
  // the whole file. The decoded text is kept in `owned` so that `signature` and the line views
  // taken from it stay valid.
  if (!signature.starts_with(kUntrustedPrefix)) {
    auto decoded = base64_decode(signature);
    if (!decoded) return fail(bad_signature("not base64"));
    owned = std::move(*decoded);
    signature = owned;
  }
  auto lines = lines_of(signature);
  if (lines.size() < 4) return fail(bad_signature("expected four lines"));
  for (std::size_t i = 4; i < lines.size(); ++i)
    if (!lines[i].empty()) return fail(bad_signature("unexpected text after the global signature"));
  if (!lines[0].starts_with(kUntrustedPrefix)) return fail(bad_signature("missing the untrusted comment"));
  if (!lines[2].starts_with(kTrustedPrefix)) return fail(bad_signature("missing the trusted comment"));
  auto blob = base64_decode(lines[1]);
  if (!blob || blob->size() != kSignatureBlob) return fail(bad_signature("malformed signature line"));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fail(bad_signature("malformed global signature"));

  std::string_view algorithm = std::string_view(*blob).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(bad_signature("unsupported signature algorithm"));
  std::array<std::uint8_t, 8> key_id{};
  std::copy_n(bytes(*blob) + 2, key_id.size(), key_id.begin());
  // A key-id mismatch is reported before any cryptography, naming both ids in minisign's printing.
  if (key_id != key.key_id)
    return fail(Error::update(fmt::format("the update is signed with key {}, not with the trusted key {}",
                                          key_id_text(key_id), key_id_text(key.key_id))));
  const unsigned char* sig = bytes(*blob) + 10;

  bool good;
  if (algorithm == "ED") {
    // Pre-hashed form: the signature covers the BLAKE2b-512 digest of the package.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // The digest is unkeyed BLAKE2b with 64 bytes of output, and its whole 64 bytes are what the
    // "ED" signature covers.
    crypto_generichash(digest, sizeof digest, bytes(data), data.size(), nullptr, 0);
    good = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(sig, bytes(data), data.size(), key.key.data()) == 0;
  }
  if (!good) return fail(Error::update("the update package does not match its signature"));

  std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed by the trusted comment. A comment
  // not signed this way with the trusted key fails here even when the package check passed.
  std::string signed_part(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_part += trusted;
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_part), signed_part.size(), key.key.data()) != 0)
    return fail(Error::update("the trusted comment of the update signature does not verify"));
  return std::string(trusted);
}

bool names_version(std::string_view comment, std::string_view version) {
  constexpr std::string_view kField = "version:";
  int found = 0;
  bool match = false;
  while (!comment.empty()) {
    auto end = comment.find_first_of(" \t");
    std::string_view field = comment.substr(0, end);
    if (field.starts_with(kField)) {
      ++found;
      match = field.substr(kField.size()) == version;
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return found == 1 && match && !version.empty();
}

}  // namespace vdh::update
