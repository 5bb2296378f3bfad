/*
 * Shared by both key makers: reads the public key file for its second line or for its whole
 * base64, using OpenSSL's encoder.
 */
#include "fakes/update_signing.hpp"

#include <openssl/evp.h>

#include <string>

#include "fakes/test_support.hpp"

namespace vdh::fakes {

std::string MinisignKey::public_key_line() const {
  std::string text = read_file(pub_);
  auto start = text.find('\n') + 1;
  auto end = text.find('\n', start);
  return text.substr(start, end - start);
}

std::string MinisignKey::public_key_setting() const { return base64_encode(read_file(pub_)); }

std::string base64_encode(std::string_view data) {
  // Room for 4 characters per started 3-byte group plus the terminating NUL: 5 bytes give 4*2+1 =
  // 9.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace vdh::fakes
