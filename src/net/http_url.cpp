/*
 * Turns the text of a web address into an HttpUrl and back, resolves references and converts host
 * names to ASCII. Parsing cuts off the fragment, scheme and query first, and only then splits what
 * follows "//" into user information, host and port. User information and host are decoded on the
 * way in, while path, query and fragment stay as written, so the writing side escapes the first
 * group afresh and leaves valid escapes of the second alone. Mixing up the two would escape a "%"
 * twice or let a literal one pass for an escape. The functions share no mutable state.
 */
#include "net/http_url.hpp"

#include <unicode/uidna.h>

#include <cstring>
#include <vector>

#include "base/ascii.hpp"
#include "base/format_message.hpp"

namespace net {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

using base::hexValue;
using base::isHex;

// strchr also finds the terminating zero of `set`, so without the first test a zero byte would
// count as a member of every set.
bool oneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool isUnreserved(char c) { return base::isAsciiAlnum(c) || oneOf(c, "-._~"); }
bool isSubDelim(char c) { return oneOf(c, "!$&'()*+,;="); }

// A byte below 0x80 that may stand in a host as it is.
bool isHostByte(char c) { return base::isAsciiAlnum(c) || oneOf(c, "-._~!$&'()*+,;=:[]<>\""); }

// True for an empty string as well, which is why "host:" parses, with portColon set and an empty
// port.
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (!base::isAsciiDigit(c)) return false;
  }
  return true;
}

// The text of a bad escape at `i` for messages: up to three bytes.
std::string escapeAt(std::string_view s, size_t i) { return std::string(s.substr(i, 3)); }

// The bound demands two more bytes after the "%": for "%4" at 0 the test is 2 < 2, so the digits
// are never read past the end.
bool validEscapeAt(std::string_view s, size_t i) { return i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]); }

// Checks that every "%" in `s` starts an escape; the cause when not.
base::Result<void> checkEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (!validEscapeAt(s, i)) {
      return base::wrapError("invalid URL escape %q", {escapeAt(s, i)});
    }
    i += 2;
  }
  return {};
}

// Decodes the escapes of user information (already checked).
std::string decodeEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The output is not scanned again, so "%2541" becomes "%41" and not "A".
    if (s[i] == '%' && validEscapeAt(s, i)) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Checks and decodes one stretch of a host. Outside a zone an escape may
// only stand for a byte of 0x80 or above; inside one for an ASCII host byte
// or a blank. "%25" is allowed in both.
base::Result<void> decodeHost(std::string_view s, bool zone, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (!validEscapeAt(s, i)) return base::wrapError("invalid URL escape %q", {escapeAt(s, i)});
      int v = hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]);
      bool pct25 = s.substr(i, 3) == "%25";
      // Outside a zone "%C3" passes and "%41" fails, as a plain "A" needs no escape; inside a zone
      // it is the other way round.
      bool ok = zone ? pct25 || v == ' ' || (v < 0x80 && isHostByte(static_cast<char>(v))) : pct25 || v >= 0x80;
      if (!ok) return base::wrapError("invalid URL escape %q", {escapeAt(s, i)});
      out += static_cast<char>(v);
      i += 2;
      continue;
    }
    // Unescaped bytes of 0x80 and above pass in both modes, so a name may be written in UTF-8;
    // asciiHostName can convert it later.
    if (static_cast<unsigned char>(c) < 0x80 && !isHostByte(c)) {
      return base::wrapError("invalid character %q in host name", {std::string(1, c)});
    }
    out += c;
  }
  return {};
}

// Splits host and port and appends the decoded host to url.host, which must be empty on entry. A
// bracketed literal is handled apart because its own colons must not be taken for the one before
// the port.
base::Result<void> parseHost(std::string_view hp, HttpUrl& url) {
  std::string_view hostText = hp;
  if (!hp.empty() && hp[0] == '[') {
    size_t close = hp.rfind(']');
    if (close == std::string_view::npos) return base::Error{"missing ']' in host"};
    std::string_view colonPort = hp.substr(close + 1);
    // For "[::1]:8080" the bracket closes at 4, colonPort is ":8080" and the port "8080". Nothing
    // but a colon and digits may follow the bracket.
    if (!colonPort.empty() && (colonPort[0] != ':' || !allDigits(colonPort.substr(1)))) {
      return base::wrapError("invalid port %q after host", {colonPort});
    }
    hostText = hp.substr(0, close + 1);
    if (!colonPort.empty()) {
      url.portColon = true;
      url.port = std::string(colonPort.substr(1));
    }
    // The zone starts at an escaped "%". "[fe80::1%25en0]" is decoded in three pieces, "[fe80::1",
    // "%25en0" and "]", since the middle one has other escape rules. Each call appends, so their
    // order builds the host "[fe80::1%en0]", and the first failure stops the rest.
    size_t zone = hostText.find("%25");
    if (zone != std::string_view::npos) {
      base::Result<void> r = decodeHost(hostText.substr(0, zone), false, url.host);
      if (r) r = decodeHost(hostText.substr(zone, close - zone), true, url.host);
      if (r) r = decodeHost(hostText.substr(close), false, url.host);
      return r;
    }
    return decodeHost(hostText, false, url.host);
  }
  if (size_t colon = hp.rfind(':'); colon != std::string_view::npos) {
    std::string_view colonPort = hp.substr(colon);
    if (!allDigits(colonPort.substr(1))) {
      return base::wrapError("invalid port %q after host", {colonPort});
    }
    hostText = hp.substr(0, colon);
    url.portColon = true;
    url.port = std::string(colonPort.substr(1));
  }
  return decodeHost(hostText, false, url.host);
}

// "@" is allowed because the authority is split at its last "@", so earlier ones belong to the
// user information. "%" is let through here and checked by checkEscapes.
bool validUserInfoByte(char c) { return isUnreserved(c) || isSubDelim(c) || oneOf(c, ":%@"); }

base::Result<void> parseAuthority(std::string_view authority, HttpUrl& url) {
  url.hasAuthority = true;
  std::string_view hostPart = authority;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    for (char c : info) {
      if (!validUserInfoByte(c)) return base::Error{"invalid userinfo"};
    }
    // The first colon splits, so "u:p:q" gives the user "u" and the password "p:q". Splitting
    // comes before decoding; a "%3A" in the user name therefore stays part of the name.
    size_t colon = info.find(':');
    std::string_view user = info.substr(0, colon);
    if (base::Result<void> r = checkEscapes(user); !r) return r;
    url.hasUser = true;
    url.user = decodeEscapes(user);
    if (colon != std::string_view::npos) {
      std::string_view password = info.substr(colon + 1);
      if (base::Result<void> r = checkEscapes(password); !r) return r;
      url.hasPassword = true;
      url.password = decodeEscapes(password);
    }
    hostPart = authority.substr(at + 1);
  }
  return parseHost(hostPart, url);
}

// The order of the cuts matters: the fragment goes first, so a "?" or ":" behind "#" is never
// taken for a query or scheme, and the query goes before the authority, so a "/" or "@" in it
// cannot move the end of the host.
base::Result<HttpUrl> parseParts(std::string_view text) {
  HttpUrl url;
  size_t hash = text.find('#');
  std::string_view rest = text.substr(0, hash);
  for (char c : rest) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return base::Error{"invalid control character in URL"};
  }
  if (hash != std::string_view::npos) {
    std::string_view fragment = text.substr(hash + 1);
    if (base::Result<void> r = checkEscapes(fragment); !r) return r.error();
    url.hasFragment = true;
    url.fragment = std::string(fragment);
  }

  // The scheme: a letter, then letters, digits, "+", "-" or ".", up to ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (base::isAsciiAlpha(c)) continue;
    if ((base::isAsciiDigit(c) || c == '+' || c == '-' || c == '.') && i > 0) continue;
    if (c == ':') {
      if (i == 0) return base::Error{"missing protocol scheme"};
      url.scheme = base::asciiLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
    // Any other character ends the search with no scheme set: "example.com/x" stops at "/" and is
    // relative. By contrast, "localhost:8080" has the scheme "localhost".
    break;
  }

  // The query: a lone trailing "?" is kept as an empty query.
  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    url.forceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  // With a scheme, text not starting with "/" becomes opaque and returns early, its escapes
  // unchecked. Without one, a colon in the first segment is refused, as in "1a:b"; "./1a:b"
  // passes.
  if (!rest.starts_with('/')) {
    if (!url.scheme.empty()) {
      url.opaque = std::string(rest);
      return url;
    }
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return base::Error{"first path segment in URL cannot contain colon"};
    }
  }
  if (rest.starts_with("//") && (!url.scheme.empty() || !rest.starts_with("///"))) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (base::Result<void> r = parseAuthority(rest.substr(0, slash), url); !r) return r.error();
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (base::Result<void> r = checkEscapes(rest); !r) return r.error();
  url.path = std::string(rest);
  return url;
}

// Appends `s`, escaping every byte for which `keep` is false. A "%" that
// starts a valid escape is kept when `keepEscapes` is set.
template <typename Keep>
void appendEscaped(std::string& out, std::string_view s, Keep keep, bool keepEscapes) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (keep(c) || (keepEscapes && c == '%' && validEscapeAt(s, i))) {
      out += c;
      continue;
    }
    // Through unsigned char the table index stays within 0 to 15; where char is signed, a byte
    // such as 0xE9 would otherwise give a negative one.
    unsigned char b = static_cast<unsigned char>(c);
    out += '%';
    out += kUpperHex[b >> 4];
    out += kUpperHex[b & 15];
  }
}

bool keepInPath(char c) { return isUnreserved(c) || isSubDelim(c) || oneOf(c, ":@/"); }
bool keepInQuery(char c) { return keepInPath(c) || c == '?'; }
// Leaves out ":" and "@", which keepInPath allows: a decoded password "p@q" must be written as
// "p%40q", or parsing the text again could split it elsewhere.
bool keepInUserInfo(char c) { return isUnreserved(c) || isSubDelim(c); }

void appendPath(std::string& out, std::string_view path) { appendEscaped(out, path, keepInPath, true); }

void appendQuery(std::string& out, const HttpUrl& url) {
  if (url.query.empty() && !url.forceQuery) return;
  out += '?';
  // A query is sent as written; only bytes that cannot stand in a request
  // line are escaped, and "%" is never touched.
  appendEscaped(
      out, url.query, [](char c) { return keepInQuery(c) || oneOf(c, "%[]"); }, true);
}

// Appends a (decoded) host, escaping the bytes that cannot stand in one. In
// the zone of an IPv6 literal an escape may only stand for an ASCII byte, so
// bytes of 0x80 and above are written as they are there, as a host may hold
// them; elsewhere they are escaped.
void appendHost(std::string& out, std::string_view host) {
  // The stored "%" of a zone is not a host byte, so it is written as "%25", which is the form
  // parseHost looks for.
  size_t zone = host.starts_with('[') ? host.find('%') : std::string_view::npos;
  appendEscaped(out, host.substr(0, zone), isHostByte, false);
  if (zone == std::string_view::npos) return;
  appendEscaped(
      out, host.substr(zone), [](char c) { return isHostByte(c) || static_cast<unsigned char>(c) >= 0x80; },
      false);
}

// Removes "." and ".." segments; a non-empty result begins with "/", and a
// path ending in a dot segment keeps its trailing "/".
std::string removeDotSegments(std::string_view path) {
  // An empty path stays empty and does not become "/"; requestTarget supplies the slash where one
  // is needed.
  if (path.empty()) return {};
  std::vector<std::string_view> out;
  size_t start = path[0] == '/' ? 1 : 0;
  bool trailingSlash = false;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view seg =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    bool last = slash == std::string_view::npos;
    if (seg == ".") {
      trailingSlash = last;
    } else if (seg == "..") {
      // A ".." with nothing left to remove is dropped, so "/../a" gives "/a".
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      // Empty segments are kept: "/a//b" is unchanged, and the final empty segment of "/a/" is
      // what restores its slash.
      out.push_back(seg);
      trailingSlash = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) {
    result += '/';
    result.append(out[i]);
  }
  // "/a/b/.." leaves only "a" and ends as "/a/".
  if (trailingSlash || result.empty()) result += '/';
  return result;
}

}  // namespace

std::string urlCandidate(std::string_view source) {
  if (source.starts_with("http://") || source.starts_with("https://")) return std::string(source);
  std::string c = "https://";
  c += source;
  return c;
}

base::Result<HttpUrl> parseUrl(std::string_view text) {
  base::Result<HttpUrl> url = parseParts(text);
  // The parts of a failed parse are not available, so the password is masked in the raw text.
  if (!url) return base::wrapError("parse %q: %v", {maskPassword(text), url.error()});
  return url;
}

// Starts from a copy of `ref` and fills in what it lacks, so the fragment is the reference's own
// and the base's is not carried over.
HttpUrl resolveUrl(const HttpUrl& base, const HttpUrl& ref) {
  HttpUrl url = ref;
  if (ref.scheme.empty()) url.scheme = base.scheme;
  // A reference with its own scheme or authority takes neither host, user information, path nor
  // query from the base; "//h/x" takes just the scheme.
  if (!ref.scheme.empty() || ref.hasAuthority) {
    url.path = removeDotSegments(ref.path);
    return url;
  }
  // The base's query survives only when the reference has neither path nor query, as with "#top".
  // A lone "?" counts as a query and clears it.
  if (ref.path.empty() && !ref.forceQuery && ref.query.empty()) {
    url.query = base.query;
    url.forceQuery = base.forceQuery;
  }
  url.hasAuthority = base.hasAuthority;
  url.hasUser = base.hasUser;
  url.user = base.user;
  url.hasPassword = base.hasPassword;
  url.password = base.password;
  url.host = base.host;
  url.portColon = base.portColon;
  url.port = base.port;
  std::string full;
  if (ref.path.empty()) {
    full = base.path;
  } else if (ref.path[0] != '/') {
    size_t slash = base.path.rfind('/');
    // Keeps the base path up to its last "/": "../x" against "/a/b/c" gives "/a/b/../x", then
    // "/a/x". With an empty base path "x" stands alone, and removeDotSegments puts the "/" in
    // front.
    full = slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1);
    full += ref.path;
  } else {
    full = ref.path;
  }
  url.path = removeDotSegments(full);
  return url;
}

std::string formatUrl(const HttpUrl& url, UrlForm form) {
  std::string out;
  if (!url.scheme.empty()) {
    out += url.scheme;
    out += ':';
  }
  if (!url.opaque.empty()) {
    out += url.opaque;
  } else {
    if (url.hasAuthority || !url.host.empty()) {
      out += "//";
      if (url.hasUser && form != UrlForm::Referer) {
        appendEscaped(out, url.user, keepInUserInfo, false);
        if (url.hasPassword && form == UrlForm::Display) out += ":***";
        if (url.hasPassword && form == UrlForm::Proxy) {
          out += ':';
          appendEscaped(out, url.password, keepInUserInfo, false);
        }
        out += '@';
      }
      appendHost(out, url.host);
      // Tests portColon and not the port, so "h:" is written back with its colon.
      if (url.portColon) {
        out += ':';
        out += url.port;
      }
    }
    appendPath(out, url.path);
  }
  appendQuery(out, url);
  if (url.hasFragment && form == UrlForm::Display) {
    out += '#';
    appendEscaped(out, url.fragment, keepInQuery, true);
  }
  return out;
}

std::string requestTarget(const HttpUrl& url) {
  std::string out;
  if (url.path.empty()) {
    out += '/';
  } else {
    appendPath(out, url.path);
  }
  appendQuery(out, url);
  return out;
}

// The result points into url.host, so it must not outlive `url` or a change of its host. A zone
// stays in: "[fe80::1%en0]" gives "fe80::1%en0".
std::string_view bareHost(const HttpUrl& url) {
  std::string_view h = url.host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

base::Result<std::string> asciiHostName(std::string_view host) {
  bool ascii = true;
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  // Returning here skips ICU altogether, so the case of an ASCII name is kept and none of the IDNA
  // checks apply to it.
  if (ascii) return std::string(host);
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
  if (U_FAILURE(status)) return base::wrapError("idna: %s", {u_errorName(status)});
  std::string out(host.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  // Closed before the result is looked at, so the failure path releases it too.
  uidna_close(idna);
  // ICU reports faults of the name in info.errors while status can still be a success, so both are
  // needed. A result too long for the buffer shows up as a failing status.
  if (U_FAILURE(status) || info.errors != 0) {
    return base::wrapError("idna: invalid host name %q", {host});
  }
  // `n` is the length of the name without a terminator; this cuts off the unused rest of the
  // buffer.
  out.resize(static_cast<size_t>(n));
  return out;
}

// Works on raw text without the parser, as the text may be one that parseUrl refused. With no
// "://" or leading "//" the authority is assumed to start at 0, so "u:p@h" is masked as well.
std::string maskPassword(std::string_view text) {
  size_t start = 0;
  if (size_t sep = text.find("://"); sep != std::string_view::npos) {
    start = sep + 3;
  } else if (text.starts_with("//")) {
    start = 2;
  }
  size_t end = text.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view authority = text.substr(start, end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, start + colon + 1));
  out += "***";
  out.append(text.substr(start + at));
  return out;
}

}  // namespace net
