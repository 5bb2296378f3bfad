#pragma once
// The command line of a child, quoted so that CommandLineToArgvW (and the C runtime's own
// parser) gives back exactly these arguments.
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/win_text.hpp"

namespace vdh::platform {

inline void append_quoted(std::wstring& out, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    out.append(arg);
    return;
  }
  out.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the quote escaped.
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Before the closing quote too.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

// The program's own name is read without escapes (no Windows path has a quote in it).
inline std::wstring windows_command_line(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring out = L"\"" + program + L"\"";
  for (const auto& a : args) {
    out.push_back(L' ');
    append_quoted(out, win::widen(a));
  }
  return out;
}

}  // namespace vdh::platform
