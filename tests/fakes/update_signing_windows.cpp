// Keys and signatures in minisign's formats, made here with libsodium: Debian's minisign
// program does not run under Wine. The Linux suites keep checking against the program.
#include <fmt/format.h>
#include <sodium.h>

#include <stdexcept>

#include "fakes/test_support.hpp"
#include "fakes/update_signing.hpp"

namespace vdh::fakes {

namespace {

constexpr std::size_t kKeyId = 8;

std::string bytes(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string detached(std::string_view message, const std::string& secret) {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()));
  return bytes(sig, sizeof sig);
}

}  // namespace

// minisign.key here holds the key id and libsodium's secret key, nothing else.
MinisignKey::MinisignKey(std::filesystem::path dir)
    : dir_(std::move(dir)), pub_(dir_ / "minisign.pub"), sec_(dir_ / "minisign.key") {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::filesystem::create_directories(dir_);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], id[kKeyId];
  crypto_sign_keypair(pk, sk);
  randombytes_buf(id, sizeof id);
  write_file(sec_, bytes(id, sizeof id) + bytes(sk, sizeof sk));
  // The comment names the key id as minisign does: a little-endian number in hex.
  std::string hex;
  for (int i = kKeyId - 1; i >= 0; --i) hex += fmt::format("{:02X}", id[i]);
  write_file(pub_, "untrusted comment: minisign public key " + hex + "\n" +
                       base64_encode("Ed" + bytes(id, sizeof id) + bytes(pk, sizeof pk)) + "\n");
}

std::string MinisignKey::sign(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  const std::string key = read_file(sec_);
  const std::string id = key.substr(0, kKeyId), secret = key.substr(kKeyId);
  std::string signature;
  if (legacy) {
    signature = detached(data, secret);
  } else {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    signature = detached(std::string_view(reinterpret_cast<const char*>(hash), sizeof hash), secret);
  }
  const std::string global = detached(signature + trusted_comment, secret);
  return "untrusted comment: signature from minisign secret key\n" + base64_encode((legacy ? "Ed" : "ED") + id + signature) +
         "\ntrusted comment: " + trusted_comment + "\n" + base64_encode(global) + "\n";
}

}  // namespace vdh::fakes
