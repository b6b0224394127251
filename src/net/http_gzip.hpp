#pragma once
// Decoding a gzip response body as it arrives.

#include <zlib.h>

#include <string_view>

#include "base/error.hpp"
#include "base/text_buffer.hpp"

namespace net {

// Inflates a gzip stream (one or more members) fed in pieces into `out`.
// Not copyable: owns the inflater's state.
class GzipDecoder {
 public:
  explicit GzipDecoder(base::TextBuffer& out);
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next piece of the stream; fails for data that is no gzip.
  base::Result<void> feed(std::string_view data);

  // Ends the stream: fails with "unexpected EOF" when it stopped inside a
  // member. An empty stream is an empty body.
  base::Result<void> finish();

 private:
  base::TextBuffer& out_;
  z_stream zs_{};
  bool ready_ = false;
  bool inMember_ = false;
};

}  // namespace net
