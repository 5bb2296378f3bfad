#pragma once
#include <string>
#include <string_view>

namespace vdh {

bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);
// Trims every Unicode white-space character from both ends (valid UTF-8 expected).
std::string trim_unicode_space(std::string_view s);
// The value of one hexadecimal digit, or -1.
int hex_digit_value(char c);

}  // namespace vdh
