#include "net/curl_api.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <cassert>
#include <mutex>
#include <string>

#include "base/format_message.hpp"

namespace net {

namespace {

// The library's file name as the dynamic linker knows it.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
};

Loaded& loaded() {
  static Loaded state;
  return state;
}

// Variables that the HTTP library or its TLS library would read when they
// are loaded or used, and that would change what is sent, trusted or
// written: a file for the TLS session secrets, another TLS configuration
// with its modules and engines, a certificate-transparency log list, another
// TLS back end, and proxies beyond the ones sivo reads itself. They are
// removed before the library is loaded, so only the documented variables
// have any effect.
constexpr const char* kIgnoredVariables[] = {
    "SSLKEYLOGFILE",    "OPENSSL_CONF",    "OPENSSL_CONF_INCLUDE",
    "OPENSSL_MODULES",  "OPENSSL_ENGINES", "CTLOG_FILE",
    "CURL_SSL_BACKEND", "ALL_PROXY",       "all_proxy",
};

template <typename F>
bool bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

}  // namespace

base::Result<const CurlApi*> loadCurlApi() {
  static std::once_flag once;
  std::call_once(once, [] {
    Loaded& l = loaded();
    for (const char* name : kIgnoredVariables) unsetenv(name);
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      l.error = base::formatMessage("cannot load the HTTP library: %s", {why ? why : kLibraryName});
      return;
    }
    CurlApi& a = l.api;
    bool all =
        bind(handle, "curl_global_init", a.global_init) && bind(handle, "curl_global_cleanup", a.global_cleanup) &&
        bind(handle, "curl_easy_init", a.easy_init) && bind(handle, "curl_easy_cleanup", a.easy_cleanup) &&
        bind(handle, "curl_easy_reset", a.easy_reset) && bind(handle, "curl_easy_setopt", a.easy_setopt) &&
        bind(handle, "curl_easy_getinfo", a.easy_getinfo) && bind(handle, "curl_easy_perform", a.easy_perform) &&
        bind(handle, "curl_easy_strerror", a.easy_strerror) && bind(handle, "curl_slist_append", a.slist_append) &&
        bind(handle, "curl_slist_free_all", a.slist_free_all) && bind(handle, "curl_version_info", a.version_info);
    if (!all) {
      l.error = "cannot load the HTTP library: a function is missing";
      return;
    }
    a.global_init(CURL_GLOBAL_DEFAULT);
    l.ok = true;
  });
  const Loaded& l = loaded();
  if (!l.ok) return base::Error{l.error};
  return &l.api;
}

const CurlApi& curlApi() {
  assert(loaded().ok);
  return loaded().api;
}

void unloadCurlApi() {
  if (loaded().ok) loaded().api.global_cleanup();
}

}  // namespace net
