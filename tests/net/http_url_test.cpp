#include "net/http_url.hpp"

#include <string>

#include <gtest/gtest.h>

namespace net {
namespace {

std::string display(std::string_view text) {
  base::Result<HttpUrl> url = parseUrl(text);
  if (!url) return "ERROR " + url.error().message;
  return formatUrl(url.value(), UrlForm::Display);
}

TEST(UrlCandidate, SchemePrefix) {
  EXPECT_EQ(urlCandidate("example.org"), "https://example.org");
  EXPECT_EQ(urlCandidate("http://example.org"), "http://example.org");
  EXPECT_EQ(urlCandidate("https://x"), "https://x");
  EXPECT_EQ(urlCandidate("HTTP://x"), "https://HTTP://x");
  EXPECT_EQ(urlCandidate("httpx"), "https://httpx");
}

// Addresses written back in escaped form: escapes decoded in the user
// information and host are escaped again, bytes that need it are escaped,
// a password is masked.
TEST(HttpUrlTest, ParseAndFormat) {
  struct Case {
    std::string_view text;
    std::string_view display;
  };
  const Case cases[] = {
      {"https://example.com", "https://example.com"},
      {"HTTP://Example.com:8080/a/b?c=d#e", "http://Example.com:8080/a/b?c=d#e"},
      {"https://user:pass@host/", "https://user:***@host/"},
      {"https://user:@host/", "https://user:***@host/"},
      {"https://us%20er@host/", "https://us%20er@host/"},
      {"https://host:/p", "https://host:/p"},
      {"https://host/?", "https://host/?"},
      {"https://host/a b/%41%zz", "ERROR parse \"https://host/a b/%41%zz\": invalid URL escape \"%zz\""},
      {"https://host/a b/%41", "https://host/a%20b/%41"},
      {"https://b\xc3\xbc"
       "cher.example/\xc3\xa9",
       "https://b%C3%BCcher.example/%C3%A9"},
      {"https://b%C3%BCcher.example/", "https://b%C3%BCcher.example/"},
      {"https://[::1]:80/", "https://[::1]:80/"},
      {"https://[fe80::1%25eth0]/", "https://[fe80::1%25eth0]/"},
      // A zone's escapes stand for ASCII only: other bytes are written back raw.
      {"https://[fe80::1%25a%20b\x86:0]:8/", "https://[fe80::1%25a%20b\x86:0]:8/"},
      {"https://[fe80::1%25a%86]/", "ERROR parse \"https://[fe80::1%25a%86]/\": invalid URL escape \"%86\""},
      {"https://<p>hi</p>", "https://<p>hi</p%3E"},
      {"https://x/#a b", "https://x/#a%20b"},
      {"/relative?q", "/relative?q"},
      {"//host/p", "//host/p"},
      {"mailto:someone", "mailto:someone"},
      {"https://[::1", "ERROR parse \"https://[::1\": missing ']' in host"},
      {"https://host:8x/", "ERROR parse \"https://host:8x/\": invalid port \":8x\" after host"},
      {"https://a b/", "ERROR parse \"https://a b/\": invalid character \" \" in host name"},
      {"https://%41/", "ERROR parse \"https://%41/\": invalid URL escape \"%41\""},
      {"https://u:p w@h/", "ERROR parse \"https://u:***@h/\": invalid userinfo"},
      {"https://x/\n", "ERROR parse \"https://x/\\n\": invalid control character in URL"},
      {":x", "ERROR parse \":x\": missing protocol scheme"},
      {"a:b/c:d", "a:b/c:d"},
      {"1a:b", "ERROR parse \"1a:b\": first path segment in URL cannot contain colon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display(c.text), c.display) << c.text;
  }
}

// Location values resolved against the current address.
TEST(HttpUrlTest, Resolve) {
  struct Case {
    std::string_view base;
    std::string_view ref;
    std::string_view result;
  };
  const Case cases[] = {
      {"http://u:p@a/b/c/d?q#f", "g", "http://u:***@a/b/c/g"},
      {"http://a/b/c/d?q", "./g/", "http://a/b/c/g/"},
      {"http://a/b/c/d?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d?q", "../../../../g", "http://a/g"},
      {"http://a/b/c/d?q", "/g/./h/..", "http://a/g/"},
      {"http://a/b/c/d?q", "?y", "http://a/b/c/d?y"},
      {"http://a/b/c/d?q", "#s", "http://a/b/c/d?q#s"},
      {"http://a/b/c/d?q", "", "http://a/b/c/d?q"},
      {"http://u:p@a/b", "//c/d", "http://c/d"},
      {"https://a/b", "http://c/./d/../e", "http://c/e"},
      {"http://a", "g", "http://a/g"},
      {"http://a/b", "ftp://c/", "ftp://c/"},
  };
  for (const Case& c : cases) {
    HttpUrl base = parseUrl(c.base).value();
    HttpUrl ref = parseUrl(c.ref).value();
    EXPECT_EQ(formatUrl(resolveUrl(base, ref), UrlForm::Display), c.result) << c.base << " + " << c.ref;
  }
}

TEST(HttpUrlTest, RequestTargetAndReferer) {
  struct Case {
    std::string_view text;
    std::string_view target;
    std::string_view referer;
  };
  const Case cases[] = {
      {"https://u:p@h", "/", "https://h"},
      {"https://h/a%2Fb c?x y#frag", "/a%2Fb%20c?x%20y", "https://h/a%2Fb%20c?x%20y"},
      {"https://h/p?", "/p?", "https://h/p?"},
      {"https://h:8/p/../q", "/p/../q", "https://h:8/p/../q"},
  };
  for (const Case& c : cases) {
    HttpUrl url = parseUrl(c.text).value();
    EXPECT_EQ(requestTarget(url), c.target) << c.text;
    EXPECT_EQ(formatUrl(url, UrlForm::Referer), c.referer) << c.text;
  }
}

TEST(HttpUrlTest, AsciiHostName) {
  struct Case {
    std::string_view host;
    std::string_view ascii;
  };
  const Case cases[] = {
      {"example.com", "example.com"},
      {"Example.COM", "Example.COM"},
      {"b\xc3\xbc"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xc3\x9c"
       "CHER.example",
       "xn--bcher-kva.example"},
      {"\xe4\xbe\x8b.jp", "xn--fsq.jp"},
  };
  for (const Case& c : cases) {
    base::Result<std::string> r = asciiHostName(c.host);
    ASSERT_TRUE(r) << c.host;
    EXPECT_EQ(r.value(), c.ascii);
  }
}

TEST(HttpUrlTest, MaskPassword) {
  struct Case {
    std::string_view text;
    std::string_view masked;
  };
  const Case cases[] = {
      {"http://u:secret@h/x", "http://u:***@h/x"},
      {"http://u@h/x:y@z", "http://u@h/x:y@z"},
      {"u:secret@proxy:3128", "u:***@proxy:3128"},
      {"//u:a:b@h", "//u:***@h"},
      {"/path/only", "/path/only"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskPassword(c.text), c.masked) << c.text;
  }
}

}  // namespace
}  // namespace net
