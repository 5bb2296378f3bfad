/*
 * Wraps an OpenSSL EVP digest context in Digest, which starts ready and restarts after each
 * finish_hex, so one object can hash several inputs in turn. Algorithm objects are fetched once
 * per process. A failed fetch or init throws instead of returning a Result. digest_hex hashes one
 * buffer; file_digest_hex streams a file in 1 MiB chunks through a per-thread buffer and can be
 * cancelled between reads.
 */
#include "util/digest.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/c_file.hpp"

namespace vdh {

namespace {

// Fetched once: an implicit fetch on every init costs a lookup under a global lock.
const EVP_MD* algorithm(DigestKind kind) {
  // Each static is initialised once, safely across threads. A failed fetch stays null for the life
  // of the process, so every later use throws.
  static const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* md = kind == DigestKind::Sha256 ? sha256 : sha1;
  if (!md) throw std::runtime_error("OpenSSL digest unavailable");
  return md;
}

}  // namespace

struct Digest::Ctx {
  // Ctx keeps the OpenSSL type out of the header. Through the unique_ptr a Digest is move-only,
  // and a moved-from Digest holds no context.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : kind_(kind), ctx_(std::make_unique<Ctx>()) {
  if (!ctx_->ctx) throw std::bad_alloc();
  reset();
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::reset() {
  if (EVP_DigestInit_ex(ctx_->ctx, algorithm(kind_), nullptr) != 1) throw std::runtime_error("digest init failed");
}

void Digest::update(const void* data, std::size_t size) {
  // Empty input is skipped, so a null pointer with size 0 never reaches OpenSSL.
  if (size > 0) EVP_DigestUpdate(ctx_->ctx, data, size);
}

std::string Digest::finish_hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // For SHA-256, len becomes 32, giving 64 hex characters. The reset then readies the context for
  // new input.
  EVP_DigestFinal_ex(ctx_->ctx, out, &len);
  reset();
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  Digest d(kind);
  d.update(bytes);
  return d.finish_hex();
}

Result<std::string> file_digest_hex(DigestKind kind, const std::filesystem::path& file,
                                    const std::atomic<bool>* cancel) {
  std::FILE* f = platform::open_c_file(file, "rb");
  if (!f) return fail(Error::io_errno(errno));
  std::setvbuf(f, nullptr, _IONBF, 0);  // reads go straight into our buffer
  constexpr std::size_t kChunk = 1 << 20;
  // The 1 MiB buffer lives per thread and is reused by every call on that thread until the thread
  // exits.
  thread_local std::vector<char> buffer(kChunk);
  Digest d(kind);
  for (;;) {
    // The cancel flag is checked before each read, so a cancel takes effect within one chunk and
    // reports ECANCELED.
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      std::fclose(f);
      return fail(Error::io_errno(ECANCELED));
    }
    std::size_t n = std::fread(buffer.data(), 1, kChunk, f);
    if (n > 0) d.update(buffer.data(), n);
    // A short read means end of file or an error, and ferror tells them apart. An error without
    // errno is reported as EIO.
    if (n < kChunk) {
      if (std::ferror(f)) {
        int err = errno;
        std::fclose(f);
        return fail(Error::io_errno(err ? err : EIO));
      }
      break;
    }
  }
  std::fclose(f);
  return d.finish_hex();
}

}  // namespace vdh
