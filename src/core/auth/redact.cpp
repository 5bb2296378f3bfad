#include "auth/redact.hpp"

#include <algorithm>

namespace vdh::auth {

namespace {
constexpr std::size_t kMinSecretLength = 6;
constexpr std::string_view kMask = "[redacted]";
}  // namespace

void Redactor::add(std::string_view secret) {
  if (secret.size() < kMinSecretLength) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
  // Longest first, so that a secret containing another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string Redactor::apply(std::string text) const {
  for (const auto& s : secrets_) {
    for (auto pos = text.find(s); pos != std::string::npos; pos = text.find(s, pos + kMask.size())) {
      text.replace(pos, s.size(), kMask);
    }
  }
  return text;
}

}  // namespace vdh::auth
