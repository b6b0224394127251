/*
 * Feeds compressed bytes through zlib and appends what comes out to the caller's buffer, one fixed
 * block at a time. The caller passes each piece to feed() in order and then calls finish(), which
 * learns from inMember_ whether the input broke off early.
 */
#include "net/http_gzip.hpp"

#include <string>

namespace net {

GzipDecoder::GzipDecoder(base::TextBuffer& out) : out_(out) {
  // 16 + window bits: the gzip wrapper only, no zlib or raw deflate.
  ready_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
}

GzipDecoder::~GzipDecoder() {
  if (ready_) inflateEnd(&zs_);
}

base::Result<void> GzipDecoder::feed(std::string_view data) {
  if (!ready_) return base::Error{"gzip: cannot start the decoder"};
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs_.avail_in = static_cast<uInt>(data.size());
  unsigned char buf[65536];
  bool more = zs_.avail_in > 0;
  while (more) {
    if (zs_.avail_in > 0) inMember_ = true;
    zs_.next_out = buf;
    zs_.avail_out = sizeof buf;
    int rc = inflate(&zs_, Z_NO_FLUSH);
    out_.append({reinterpret_cast<char*>(buf), sizeof buf - zs_.avail_out});
    // The reset readies the inflater for a new header, so two gzip streams joined end to end
    // decode as one body.
    if (rc == Z_STREAM_END) {
      // Another member may follow.
      inMember_ = false;
      inflateReset(&zs_);
      more = zs_.avail_in > 0;
      continue;
    }
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
      std::string msg = "gzip: ";
      msg += zs_.msg != nullptr ? zs_.msg : "invalid data";
      return base::Error{msg};
    }
    if (rc == Z_MEM_ERROR) return base::Error{"gzip: out of memory"};
    if (rc != Z_OK) break;  // no progress possible until more input comes
    // A full output block may mean that zlib still holds decoded bytes, so the loop runs again
    // even with no input left.
    more = zs_.avail_in > 0 || zs_.avail_out == 0;
  }
  return {};
}

base::Result<void> GzipDecoder::finish() {
  if (inMember_) return base::Error{"unexpected EOF"};
  return {};
}

}  // namespace net
