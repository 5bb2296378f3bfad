#include "auth/redact.hpp"

#include <algorithm>

#include "net/http_client.hpp"

namespace vdh::auth {

namespace {
constexpr std::size_t kMinSecretLength = 6;
constexpr std::string_view kMask = "[redacted]";
}  // namespace

void Redactor::add(std::string_view secret) {
  if (secret.size() < kMinSecretLength) return;
  // Also as it reads inside a form body or a URL.
  std::string text(secret);
  for (std::string form : {text, net::form_encode({{"", text}}).substr(1), net::percent_encode(text)}) {
    if (std::find(secrets_.begin(), secrets_.end(), form) == secrets_.end()) secrets_.push_back(std::move(form));
  }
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
