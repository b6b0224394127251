// The release number is kept in one place, VERSION, from which the build
// takes it; the Debian changelog's latest entry must name the same release.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.hpp"

namespace {

TEST(Version, ChangelogNamesTheBuiltRelease) {
  std::string changelog = testing_support::readWholeFile(SIVO_SOURCE_DIR "/debian/changelog");
  // The first line: "sivo (VERSION) DISTRIBUTION; urgency=...".
  std::string first = changelog.substr(0, changelog.find('\n'));
  size_t open = first.find(" (");
  size_t close = first.find(')');
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << first;
  EXPECT_EQ(first.substr(0, open), "sivo");
  std::string version = first.substr(open + 2, close - open - 2);
  // An epoch and a Debian revision are the package's own, not the release's.
  if (size_t colon = version.find(':'); colon != std::string::npos) version.erase(0, colon + 1);
  if (size_t dash = version.rfind('-'); dash != std::string::npos) version.erase(dash);
  EXPECT_EQ(version, SIVO_VERSION);
}

}  // namespace
