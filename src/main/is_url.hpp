#pragma once
// The web-address test that decides between fetching, reading a file and
// taking the source as literal HTML.

#include <string>
#include <string_view>

namespace cli {

// Whether `source` is taken as a web address: its candidate parses as an
// absolute http or https address with a non-empty host.
bool isUrl(std::string_view source);

}  // namespace cli
