#pragma once
// Errors are values: a callee returns an Error beside its result, never
// prints it and never ends the process.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

// One failure, carried as its full message text. A failure that callers
// tell apart by its cause carries that cause as well: the system's error
// number for a failed system call, so nobody compares message texts.
struct Error {
  std::string message;
  // The errno of the system call that failed, or 0.
  int systemError = 0;
};

// The system's text for errno value `err`, starting in lower case
// ("permission denied").
std::string errnoText(int err);

// The failure of a system call that set `err`, with the system's text for it
// (errnoText) as the message.
Error systemError(int err);

// Either a value of T or an Error, with the accessors of std::expected.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  // Whether the result holds a value.
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only valid when has_value().
  T& value() & {
    assert(has_value());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(v_));
  }

  // The error; only valid when !has_value().
  const Error& error() const {
    assert(!has_value());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

// A result without a value: success, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const Error& error() const {
    assert(failed_);
    return err_;
  }

 private:
  Error err_;
  bool failed_ = false;
};

}  // namespace base
