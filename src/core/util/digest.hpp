#pragma once
// SHA-1 and SHA-256 over OpenSSL's EVP interface, fed in pieces so that large files and
// downloads never have to be held whole.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh {

enum class DigestKind { Sha1, Sha256 };

class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  DigestKind kind() const { return kind_; }
  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Lower-case hexadecimal digest of everything fed so far; the digest starts over afterwards.
  std::string finish_hex();
  // Starts over without producing a digest.
  void reset();

 private:
  struct Ctx;
  DigestKind kind_;
  std::unique_ptr<Ctx> ctx_;
};

// Two lower-case hexadecimal digits per byte, in byte order.
std::string to_hex(std::string_view bytes);

std::string digest_hex(DigestKind kind, std::string_view bytes);

// Streams the file through the digest. `cancel`, when set, is polled between reads and
// ends the read with an error.
Result<std::string> file_digest_hex(DigestKind kind, const std::filesystem::path& file,
                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace vdh
