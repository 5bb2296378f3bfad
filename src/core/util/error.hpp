#pragma once
// Every failure travels as an Error value; its text is what the page shows.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vdh {

enum class ErrorKind {
  Fixed,       // a message of the program itself
  Json,
  Update,
  Credential,
  Archive,
  Dialog,
  Framework,
  Http,
  Io,
  Task,
};

class Error {
 public:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static Error fixed(std::string text) { return {ErrorKind::Fixed, std::move(text)}; }
  // Operating-system error: "{message} (os error {code})".
  static Error io(std::error_code ec);
  static Error io_errno(int err);
  static Error io(const std::filesystem::filesystem_error& e) { return io(e.code()); }
  // An input/output error that carries no OS code reads as its own message.
  static Error io_message(std::string text) { return {ErrorKind::Io, std::move(text)}; }
  static Error http(std::string text) { return {ErrorKind::Http, std::move(text)}; }
  static Error framework(std::string text) { return {ErrorKind::Framework, std::move(text)}; }
  static Error archive(std::string text) { return {ErrorKind::Archive, std::move(text)}; }
  static Error credential(std::string text) { return {ErrorKind::Credential, std::move(text)}; }
  static Error dialog(std::string text) { return {ErrorKind::Dialog, std::move(text)}; }
  static Error update(std::string text) { return {ErrorKind::Update, std::move(text)}; }
  static Error json(std::string text) { return {ErrorKind::Json, std::move(text)}; }
  static Error task_cancelled(std::uint64_t task);
  static Error task_panicked(std::uint64_t task, std::string_view message = {});

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  ErrorKind kind_;
  std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error::fixed(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// The display text at the command boundary.
inline const std::string& error_to_string(const Error& e) { return e.text(); }

}  // namespace vdh
