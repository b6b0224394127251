#pragma once
// Web addresses as the HTTP client handles them: parsing (absolute
// addresses and the relative references of Location fields), resolution,
// and the texts written back into requests and messages.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace net {

// One parsed address or reference. Parts keep the form they were written
// in, except the user information and host, which hold their escapes
// decoded.
struct HttpUrl {
  std::string scheme;         // lower case; empty for a relative reference
  std::string opaque;         // "scheme:rest" without "/" after the colon
  bool hasAuthority = false;  // written with "//"
  bool hasUser = false;
  std::string user;
  bool hasPassword = false;
  std::string password;
  std::string host;        // brackets of an IPv6 literal kept
  bool portColon = false;  // a ":" after the host, maybe with no digits
  std::string port;
  std::string path;         // escapes as written
  bool forceQuery = false;  // a lone "?" with nothing after it
  std::string query;
  bool hasFragment = false;
  std::string fragment;
};

// How formatUrl writes an address.
enum class UrlForm {
  Display,  // for messages: a password shows as "***"
  Referer,  // no user information and no fragment
  Proxy,    // user information in full, no fragment
};

// The address fetched for a source text: the text itself when it begins
// with "http://" or "https://" (case matters), else "https://" and the text.
std::string urlCandidate(std::string_view source);

// Parses an absolute address or a relative reference. Fails with a message
// naming the text ("parse \"TEXT\": CAUSE", a password in it masked).
base::Result<HttpUrl> parseUrl(std::string_view text);

// Resolves `ref` against the absolute address `base`; dot segments of the
// result's path are removed. A reference without an authority keeps the
// base's user information and host.
HttpUrl resolveUrl(const HttpUrl& base, const HttpUrl& ref);

// The address in standard escaped form.
std::string formatUrl(const HttpUrl& url, UrlForm form);

// The request target: the escaped path ("/" when empty) and the query.
std::string requestTarget(const HttpUrl& url);

// The host without the brackets of an IPv6 literal.
std::string_view bareHost(const HttpUrl& url);

// `host` in its ASCII (IDNA) form; an all-ASCII name is returned unchanged.
base::Result<std::string> asciiHostName(std::string_view host);

// `text` with the password of an address written in it replaced by "***";
// for addresses that did not parse and for Location values as received.
std::string maskPassword(std::string_view text);

}  // namespace net
