#pragma once
// Which sanitizer the tests (and so the binary they run) are built with.

namespace testing_support {

#if defined(__has_feature)
#define SIVO_HAS_FEATURE(x) __has_feature(x)
#else
#define SIVO_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || SIVO_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Its runtime takes every caught signal first and hands it to the program's
// handler later, at a point it deems safe; rarely, on a loaded machine, a
// signal that comes as a thread goes to sleep waits there until that thread
// wakes.
#if defined(__SANITIZE_THREAD__) || SIVO_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#undef SIVO_HAS_FEATURE

// Whether the sanitizer reserves far more address space than tests that
// lower the address-space limit leave: AddressSanitizer and ThreadSanitizer
// both map shadow memory at start.
inline constexpr bool kShadowMemory = kAddressSanitizer || kThreadSanitizer;

}  // namespace testing_support
