/*
 * Downloads a page over HTTP with libcurl into a memory buffer, turning a failed transfer into an
 * error that names the address. An HttpGlobal should exist before the first fetch and outlive the
 * last one, since it brackets libcurl's global state.
 */
#include "main/fetch_page.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/format_message.hpp"
#include "main/is_url.hpp"

namespace cli {

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// libcurl calls this once per chunk received; returning any count other than the one offered would
// abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<base::TextBuffer*>(user)->append({data, size * count});
  return size * count;
}

}  // namespace

HttpGlobal::HttpGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
HttpGlobal::~HttpGlobal() { curl_global_cleanup(); }

base::Result<base::TextBuffer> fetchPage(std::string_view source) {
  std::string address = urlCandidate(source);
  CurlEasy curl(curl_easy_init());
  if (!curl) return base::wrapError("Get %q: %s", {address, "cannot create a request"});
  base::TextBuffer body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  // libcurl unpacks a gzip reply itself, so the buffer receives the decoded bytes.
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 9L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // Keeps libcurl from using signals for timeouts, which is unsafe with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl.get());
  // An HTTP status such as 404 still counts as success here, and its body is returned.
  if (rc != CURLE_OK) {
    return base::wrapError("Get %q: %s", {address, curl_easy_strerror(rc)});
  }
  return body;
}

}  // namespace cli
