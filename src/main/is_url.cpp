#include "main/is_url.hpp"

#include <cstring>

#include "base/ascii.hpp"
#include "net/http_url.hpp"

namespace cli {

namespace {

using base::hexValue;
using base::isHex;

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Every "%" is followed by two hexadecimal digits.
bool validEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

bool validUserInfo(std::string_view s) {
  for (char c : s) {
    if (base::isAsciiAlnum(c)) continue;
    if (std::strchr("-._:~!$&'()*+,;=%@", c) == nullptr || c == '\0') return false;
  }
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return validEscapes(s);
  return validEscapes(s.substr(0, colon)) && validEscapes(s.substr(colon + 1));
}

// A byte below 0x80 that may stand in a host.
bool hostByte(char c) {
  if (base::isAsciiAlnum(c)) return true;
  return c != '\0' && std::strchr("\"-._~!$&'()*+,;=:[]<>", c) != nullptr;
}

// Checks the escapes and bytes of a host (or the part of it outside a
// zone) and appends the decoded bytes to `host`. Outside a zone an escape
// may only stand for a byte of 0x80 or above; in a zone only for an ASCII
// host byte or a blank. "%25" is allowed in both.
bool checkHostBytes(std::string_view s, bool zone, std::string& host) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      int v = hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]);
      bool ok;
      bool pct25 = s[i + 1] == '2' && s[i + 2] == '5';
      if (zone) {
        ok = pct25 || v == ' ' || (v < 0x80 && hostByte(static_cast<char>(v)));
      } else {
        ok = pct25 || v >= 0x80;
      }
      if (!ok) return false;
      host += static_cast<char>(v);
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80 && !hostByte(c)) return false;
    host += c;
  }
  return true;
}

bool validHostPart(std::string_view hp, std::string& host) {
  if (!hp.empty() && hp[0] == '[') {
    size_t close = hp.rfind(']');
    if (close == std::string_view::npos) return false;
    std::string_view after = hp.substr(close + 1);
    if (!after.empty() && (after[0] != ':' || !allDigits(after.substr(1)))) return false;
    std::string_view inside = hp.substr(0, close + 1);
    size_t zone = inside.find("%25");
    if (zone == std::string_view::npos) return checkHostBytes(hp, false, host);
    return checkHostBytes(inside.substr(0, zone), false, host) &&
           checkHostBytes(inside.substr(zone, close - zone), true, host) &&
           checkHostBytes(hp.substr(close), false, host);
  }
  if (size_t colon = hp.rfind(':'); colon != std::string_view::npos) {
    if (!allDigits(hp.substr(colon + 1))) return false;
  }
  return checkHostBytes(hp, false, host);
}

}  // namespace

bool isUrl(std::string_view source) {
  std::string candidate = net::urlCandidate(source);
  std::string_view text = candidate;

  // Control bytes before the fragment reject the text.
  size_t hash = text.find('#');
  std::string_view beforeFragment = text.substr(0, hash);
  for (char c : beforeFragment) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return false;
  }
  if (hash != std::string_view::npos && !validEscapes(text.substr(hash + 1))) return false;

  std::string_view rest = beforeFragment.substr(beforeFragment.find(':') + 1);
  // The query: a lone trailing "?" is dropped; otherwise cut at the first "?".
  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    rest = rest.substr(0, q);
  }
  rest.remove_prefix(2);  // the candidate always has "//" here
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  std::string_view hostPart = authority;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (!validUserInfo(authority.substr(0, at))) return false;
    hostPart = authority.substr(at + 1);
  }
  std::string host;
  if (!validHostPart(hostPart, host)) return false;
  if (!validEscapes(path)) return false;
  return !host.empty();
}

}  // namespace cli
