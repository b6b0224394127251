#include "net/http_gzip.hpp"

#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

namespace net {
namespace {

std::string gzipOf(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Decodes `stream` fed in pieces of `piece` bytes; the text, or the error.
std::string decode(const std::string& stream, size_t piece) {
  base::TextBuffer out;
  GzipDecoder decoder(out);
  for (size_t i = 0; i < stream.size(); i += piece) {
    base::Result<void> r = decoder.feed(std::string_view(stream).substr(i, piece));
    if (!r) return "ERROR " + r.error().message;
  }
  base::Result<void> r = decoder.finish();
  if (!r) return "ERROR " + r.error().message;
  return std::string(out.view());
}

TEST(GzipDecoderTest, Streams) {
  // Highly compressible text far larger than one output buffer.
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "<p>row " + std::to_string(i % 10) + "</p>\n";
  std::string page = "<html><body><p>page</p></body></html>";
  std::string whole = gzipOf(page);

  struct Case {
    std::string name;
    std::string stream;
    std::string result;
  };
  const Case cases[] = {
      {"one member", whole, page},
      {"two members", gzipOf("<p>one</p>") + gzipOf("<p>two</p>"), "<p>one</p><p>two</p>"},
      {"large", gzipOf(large), large},
      {"empty stream", "", ""},
      {"empty member", gzipOf(""), ""},
      {"truncated", whole.substr(0, whole.size() - 4), "ERROR unexpected EOF"},
      {"header only", whole.substr(0, 10), "ERROR unexpected EOF"},
      {"not gzip", "plain text", "ERROR gzip: incorrect header check"},
      {"raw zlib", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), "ERROR gzip: incorrect header check"},
      {"garbage after a member", whole + "junk", "ERROR gzip: incorrect header check"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      EXPECT_EQ(decode(c.stream, piece), c.result) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace net
