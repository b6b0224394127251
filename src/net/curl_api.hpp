#pragma once
// The HTTP library, loaded when the first page is fetched. Linking it into
// the program would make every run pay for the start-up of its TLS, IDN,
// LDAP and Kerberos dependencies (about 12 ms), also runs that fetch nothing.

#include <curl/curl.h>

#include "base/error.hpp"

namespace net {

// The library functions the fetcher uses.
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_global_cleanup) global_cleanup;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_version_info) version_info;
};

// Loads the library and runs its global initialisation, once per process
// (thread-safe); later calls return the same table. First removes from the
// environment the variables through which the library or its TLS library
// would change what is sent, trusted or written (SSLKEYLOGFILE, OPENSSL_CONF
// and the like), so call it before other threads run. Fails when the
// library cannot be loaded or lacks a function.
base::Result<const CurlApi*> loadCurlApi();

// The loaded table; only valid after loadCurlApi() succeeded.
const CurlApi& curlApi();

// Runs the library's global clean-up if it was loaded.
void unloadCurlApi();

}  // namespace net
