#include "main/is_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "net/http_url.hpp"

namespace cli {
namespace {

struct UrlCase {
  std::string_view input;
  bool url;
};

TEST(IsUrl, Table) {
  const UrlCase cases[] = {
      {"example.org", true},
      {"example.org/page", true},
      {"http://example.org/x?y#z", true},
      {"https://example.org", true},
      // Bare file names and relative paths become hosts.
      {"page.html", true},
      {"./x", true},
      {"../x/y", true},
      {"~/x", true},
      {"dir/file.html", true},
      {"-", true},
      // Absolute paths have an empty host.
      {"/etc/passwd", false},
      {"/", false},
      {"", false},
      // Capitalised schemes are not schemes: the host becomes "HTTP:" with an empty port.
      {"HTTP://example.org", true},
      {"Https://x", true},
      // Blanks and other bytes not allowed in a host.
      {"my file.html", false},
      {"a b/c", false},
      {"a\\b", false},
      {"a^b", false},
      {"a`b", false},
      {"a{b", false},
      {"a|b", false},
      {"<p>", true},
      {"<p>x</p>", true},
      {"<p class=x>y</p>", false},
      {"two words", false},
      // Control bytes before the fragment reject; after it they do not.
      {"example.org\n", false},
      {"exa\tmple.org", false},
      {"example.org#\n", true},
      {"example.org\x7f", false},
      {"\nexample.org#x", false},
      // Percent-escapes.
      {"example.org/%zz", false},
      {"example.org/%41", true},
      {"example.org#%zz", false},
      {"example.org#%41", true},
      {"example.org/a#b%", false},
      {"ex%41mple.org", false},
      {"ex%c3%a9.org", true},
      {"ex%25.org", true},
      {"ex%2.org", false},
      {"example.org?%zz", true},
      // Ports.
      {"example.org:8080/x", true},
      {"example.org:/x", true},
      {"example.org:x/y", false},
      {"a:b:c", false},
      {"localhost:80", true},
      // User information.
      {"user:pass@example.org/x", true},
      {"us%zzer@example.org", false},
      {"user:p%41ss@example.org", true},
      {"us er@example.org", false},
      {"us\xc3\xa9r@example.org", false},
      {"a@b@example.org", true},
      {"user@", false},
      {"@example.org", true},
      // Bracketed hosts with zones.
      {"[::1]:8080/x", true},
      {"[::1]", true},
      {"[::1]x", false},
      {"[::1]:x", false},
      {"[::1", false},
      {"[fe80::1%25eth0]:80", true},
      {"[fe80::1%25eth%20x]", true},
      {"[fe80::1%25eth%2f]", false},
      {"[fe80::1%25eth%c3]", false},
      {"[fe80::1%eth0]", false},
      // Query handling.
      {"example.org?", true},
      {"example.org/a??", true},
      {"?", false},
      // Non-ASCII host bytes are accepted.
      {"b\xc3\xbc"
       "cher.example",
       true},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(isUrl(c.input), c.url);
  }
}

// Every text isUrl accepts parses here as well, so the address fetched is
// the one tested.
TEST(IsUrl, CandidatesParseAsHttpUrls) {
  const std::string_view sources[] = {
      "example.com",   "index.html",           "./page.html", "~/x", "-",      "<p>hi</p>", "host:8080/path",
      "user:pw@host/", "http://[::1%25lo]:1/", "a\"b/",       "x/?", "x/?a?b", "x/#%41",    "\xe4\xbe\x8b.jp/",
  };
  for (std::string_view s : sources) {
    ASSERT_TRUE(isUrl(s)) << s;
    base::Result<net::HttpUrl> url = net::parseUrl(net::urlCandidate(s));
    EXPECT_TRUE(url) << s << ": " << url.error().message;
  }
}

}  // namespace
}  // namespace cli
