#pragma once
// Whether the tests (and so the binary they run) are built with a sanitizer
// that reserves far more address space than tests that lower the
// address-space limit leave: AddressSanitizer and ThreadSanitizer both map
// shadow memory at start.

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kShadowMemory = true;
#else
inline constexpr bool kShadowMemory = false;
#endif
#else
inline constexpr bool kShadowMemory = false;
#endif

// Whether the tests run under ThreadSanitizer. Its runtime takes every
// caught signal first and hands it to the program's handler later, at a
// point it deems safe; rarely, on a loaded machine, a signal that comes as a
// thread goes to sleep waits there until that thread wakes.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace testing_support
