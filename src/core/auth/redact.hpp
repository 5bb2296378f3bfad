#pragma once
// Keeps tokens out of error texts: an outside party may echo what it was sent, and every
// error text reaches the page.
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vdh::auth {

class Redactor {
 public:
  // Remembers a secret; texts too short to be a token are not worth hiding and are skipped.
  void add(std::string_view secret);
  std::string apply(std::string text) const;
  Error apply(const Error& error) const { return Error(error.kind(), apply(error.text())); }

 private:
  std::vector<std::string> secrets_;
};

}  // namespace vdh::auth
