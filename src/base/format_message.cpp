/*
 * Builds message text by expanding verbs in a format string and by quoting arbitrary bytes.
 * formatMessage walks the format once and hands each recognised verb the next argument; wrapError
 * puts that text into an Error. Quoting decodes non-ASCII bytes through decodeUtf8, so broken
 * sequences and control characters come out as visible escapes.
 */
#include "base/format_message.hpp"

#include "base/utf8.hpp"

namespace base {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (b < 0x20 || b == 0x7f) {
            appendHexByte(out, b);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) {
      appendHexByte(out, b);
      // Only the bad byte is skipped, so what follows is decoded afresh: byte E3 before "A" gives
      // \xe3A.
      ++i;
      continue;
    }
    if (c.codePoint >= 0x80 && c.codePoint <= 0x9f) {
      out += "\\u00";
      out += kHex[(c.codePoint >> 4) & 15];
      out += kHex[c.codePoint & 15];
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  out += '"';
}

std::string quoted(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  const FormatArg* next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    // A "%" that ends the format has no verb after it and is copied like ordinary text.
    if (ch != '%' || i + 1 == format.size()) {
      out += ch;
      continue;
    }
    char verb = format[++i];
    // Only "+v" is folded into v; "%+d" is no verb and comes out unchanged.
    if (verb == '+' && i + 1 < format.size() && format[i + 1] == 'v') verb = format[++i];
    if (std::string_view("sqvwdc").find(verb) == std::string_view::npos) {
      out += '%';
      out += verb;
      // No argument is used up here, so "%%" stays "%%" and the next verb still gets its own
      // argument.
      continue;
    }
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    // The argument's kind decides as well as the verb: %d with a text appends that text.
    const FormatArg& arg = *next++;
    switch (verb) {
      case 'q':
        if (arg.kind() == FormatArg::Kind::Int) {
          out += std::to_string(arg.integer());
        } else {
          appendQuoted(out, arg.text());
        }
        break;
      case 'c':
        if (arg.kind() == FormatArg::Kind::Text) {
          out += arg.text();
        } else {
          encodeUtf8(static_cast<char32_t>(arg.integer()), out);
        }
        break;
      default:  // s, v, w, d
        if (arg.kind() == FormatArg::Kind::Int) {
          out += std::to_string(arg.integer());
        } else if (arg.kind() == FormatArg::Kind::Char) {
          out += static_cast<char>(arg.integer());
        } else {
          out += arg.text();
        }
        break;
    }
  }
  return out;
}

Error wrapError(std::string_view format, std::initializer_list<FormatArg> args) {
  return Error{formatMessage(format, args)};
}

}  // namespace base
