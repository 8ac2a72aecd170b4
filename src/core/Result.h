// One way to say that something failed, in every layer: an Error carries a
// code for the program (an errno, a reader's reason, a Hamlib code; 0 when
// there is none) and a text for people. Status is done or an Error;
// Result<T> is a value or an Error. Both are [[nodiscard]]: no failure is
// dropped without a word.
#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace olvek {

struct Error {
  int code = 0;
  std::string text;

  // The current errno, with `what` in front of its text when given.
  static Error FromErrno(const std::string& what = {}) {
    const int code = errno;
    return {code, what.empty() ? std::strerror(code) : what + ": " + std::strerror(code)};
  }
};

class [[nodiscard]] Status {
 public:
  // Done. Written out, so that `return {}` only marks the status done
  // instead of first zeroing all of it: the reader returns one per field.
  Status() noexcept {}
  Status(Error error) : m_Error(std::move(error)) {
    if (m_Error->text.empty()) m_Error->text = "unknown error";
  }
  static Status Done() { return {}; }
  static Status Failed(std::string text, int code = 0) { return Error{code, std::move(text)}; }
  // Done when `ok`, otherwise failed with errno.
  static Status FromErrno(bool ok, const std::string& what = {}) {
    return ok ? Status() : Status(Error::FromErrno(what));
  }

  bool Ok() const { return !m_Error; }
  explicit operator bool() const { return Ok(); }
  // Only when failed.
  const Error& Failure() const { return *m_Error; }
  const std::string& Reason() const { return m_Error->text; }

 private:
  std::optional<Error> m_Error;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_Value(std::move(value)) {}
  Result(Error error) : m_Error(std::move(error)) {
    if (m_Error->text.empty()) m_Error->text = "unknown error";
  }

  bool Ok() const { return m_Value.has_value(); }
  explicit operator bool() const { return Ok(); }
  // Only when ok.
  T& Value() & { return *m_Value; }
  const T& Value() const& { return *m_Value; }
  T&& Value() && { return std::move(*m_Value); }
  // Only when failed.
  const Error& Failure() const { return *m_Error; }
  const std::string& Reason() const { return m_Error->text; }
  Status AsStatus() const { return Ok() ? Status() : Status(*m_Error); }

 private:
  std::optional<T> m_Value;
  std::optional<Error> m_Error;
};

}  // namespace olvek
