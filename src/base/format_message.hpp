#pragma once
// Messages are single lines built from fixed format strings with the verbs
//   %s  a text unchanged
//   %q  a text in double quotes with escapes (appendQuoted)
//   %v  an error's message, or any other value written plainly; %+v the same
//   %w  an error's message, as %v; used where the new error wraps that one.
//       Only the cause's message is kept, not its system error number: a
//       wrapper that callers tell apart by the cause sets that itself.
//   %d  a decimal integer
//   %c  one character: a byte, or a code point written as UTF-8
// A "%" followed by any other byte is written as it stands.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.hpp"

namespace base {

// One argument of formatMessage; built implicitly from texts, integers,
// characters and errors.
class FormatArg {
 public:
  enum class Kind { Text, Int, Char, Error };

  FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  FormatArg(const char* s) : kind_(Kind::Text), text_(s) {}
  FormatArg(char c) : kind_(Kind::Char), int_(static_cast<unsigned char>(c)) {}
  FormatArg(const Error& e) : kind_(Kind::Error), text_(e.message) {}
  template <typename I, typename = std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, char> &&
                                                    !std::is_same_v<I, bool>>>
  FormatArg(I i) : kind_(Kind::Int), int_(static_cast<int64_t>(i)) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t integer() const { return int_; }

 private:
  Kind kind_;
  std::string_view text_;
  int64_t int_ = 0;
};

// Formats `format` with `args` in order. A verb without an argument is
// written as "%!v(MISSING)"; extra arguments are ignored. A verb given an
// argument of another kind writes it plainly.
std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args);

// An Error whose message is `format` formatted with `args` (%w or %v for the
// wrapped error's message).
Error wrapError(std::string_view format, std::initializer_list<FormatArg> args);

// Appends `text` in double quotes with backslash escapes: \a \b \f \n \r \t \v
// \\ \", other bytes below 0x20 and 0x7F as \xNN, bytes that are not valid
// UTF-8 as \xNN, C1 controls as \u00NN, other characters as they are.
void appendQuoted(std::string& out, std::string_view text);

// `text` quoted as appendQuoted writes it.
std::string quoted(std::string_view text);

}  // namespace base
