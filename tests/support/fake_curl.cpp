// A stand-in for the HTTP library, loaded by sivo in its place in the tests
// of what a fetch does when the library refuses an option. It exports the
// functions sivo loads; it accepts every option but the one that the
// variable FAKE_CURL_REFUSE names ("OPTION CODE", both numbers), which it
// refuses with that code; and it fails every transfer without connecting
// anywhere.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char handle;

// The refused option and the code it is refused with, from the environment.
bool refusal(long& option, long& code) {
  const char* value = std::getenv("FAKE_CURL_REFUSE");
  return value != nullptr && std::sscanf(value, "%ld %ld", &option, &code) == 2;
}

}  // namespace

CURLcode curl_global_init(long) { return CURLE_OK; }

void curl_global_cleanup() {}

CURL* curl_easy_init() { return &handle; }

void curl_easy_cleanup(CURL*) {}

void curl_easy_reset(CURL*) {}

CURLcode curl_easy_setopt(CURL*, CURLoption option, ...) {
  long refused = 0, code = 0;
  if (refusal(refused, code) && refused == static_cast<long>(option)) return static_cast<CURLcode>(code);
  return CURLE_OK;
}

CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) { return CURLE_OK; }

CURLcode curl_easy_perform(CURL*) { return CURLE_COULDNT_CONNECT; }

// The library's own texts for the codes the tests use.
const char* curl_easy_strerror(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
    case CURLE_NOT_BUILT_IN:
      return "A requested feature, protocol or option was not found built-in in this libcurl due to a build-time "
             "decision.";
    case CURLE_UNKNOWN_OPTION: return "An unknown option was passed in to libcurl";
    case CURLE_COULDNT_CONNECT: return "the stand-in library connects nowhere";
    default: return "Unknown error";
  }
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  auto* item = static_cast<curl_slist*>(std::malloc(sizeof(curl_slist)));
  char* copy = strdup(text);
  if (item == nullptr || copy == nullptr) {
    std::free(item);
    std::free(copy);
    return nullptr;
  }
  item->data = copy;
  item->next = nullptr;
  if (list == nullptr) return item;
  curl_slist* last = list;
  while (last->next != nullptr) last = last->next;
  last->next = item;
  return list;
}

void curl_slist_free_all(curl_slist* list) {
  while (list != nullptr) {
    curl_slist* next = list->next;
    std::free(list->data);
    std::free(list);
    list = next;
  }
}

curl_version_info_data* curl_version_info(CURLversion) {
  static curl_version_info_data info = [] {
    curl_version_info_data d{};
    d.age = CURLVERSION_NOW;
    d.version = "7.0.0-stand-in";
    return d;
  }();
  return &info;
}
