// The recipes for running sivo over many pages, as the README and the manual
// page give them, run over a few pages: each must leave beside every page the
// same result as one run of sivo over that page alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/man_page.hpp"
#include "support/run_binary.hpp"

namespace {

namespace fs = std::filesystem;

struct Recipe {
  const char* program;  // the tool that spreads the work
  const char* text;     // exactly as documented
};

constexpr Recipe kRecipes[] = {
    {"parallel", "parallel -j4 'sivo -q \"a[href]\" < {} > {.}.links' ::: pages/*.html"},
    {"xargs",
     "find pages -name '*.html' -print0 |\n"
     "  xargs -0 -n1 -P4 sh -c 'sivo -q \"a[href]\" < \"$1\" > \"${1%.html}.links\"' sh"},
};

// The pages: a name with a blank in it, a page without any match, and pages
// whose results differ, so a result written beside the wrong page shows.
std::vector<fs::path> pages() {
  std::vector<fs::path> out;
  for (const fs::directory_entry& e : fs::directory_iterator(SIVO_SOURCE_DIR "/tests/packaging/pages")) {
    out.push_back(e.path());
  }
  out.push_back(SIVO_SOURCE_DIR "/examples/sample.html");
  return out;
}

TEST(ManyDocuments, RecipesAreDocumented) {
  std::string readme = testing_support::readWholeFile(SIVO_SOURCE_DIR "/README.md");
  std::string man = testing_support::manNoFillText(testing_support::readWholeFile(SIVO_MAN_PAGE));
  for (const Recipe& r : kRecipes) {
    SCOPED_TRACE(r.program);
    EXPECT_NE(readme.find(r.text), std::string::npos) << "not in the README:\n" << r.text;
    EXPECT_NE(man.find(r.text), std::string::npos) << "not in the manual page:\n" << r.text;
  }
}

// A scratch directory, removed with everything in it when the test ends.
struct ScratchDir {
  std::string path = testing_support::makeTempDir();
  ScratchDir() = default;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() { testing_support::removeTree(path); }
};

// Runs `recipe` in a scratch directory holding pages/ with sivo on the
// search path, and compares what it left with one run per page.
void checkRecipe(const Recipe& recipe) {
  if (testing_support::findProgram(recipe.program).empty()) {
    if (testing_support::missingProgramFails()) FAIL() << recipe.program << " is not installed";
    GTEST_SKIP() << recipe.program << " is not installed";
  }
  ScratchDir scratch;
  const std::string& dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  fs::create_directory(dir + "/pages");
  std::set<std::string> expectedFiles;
  for (const fs::path& page : pages()) {
    fs::copy_file(page, dir + "/pages/" + page.filename().string());
    expectedFiles.insert(page.filename().string());
    expectedFiles.insert(page.stem().string() + ".links");
  }

  const std::string binDir = fs::path(SIVO_BINARY_PATH).parent_path().string();
  const char* path = std::getenv("PATH");
  testing_support::CommandResult run = testing_support::runCommand(
      {"/bin/sh", "-c", recipe.text}, dir, {"PATH=" + binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");

  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/pages")) {
    files.insert(e.path().filename().string());
  }
  EXPECT_EQ(files, expectedFiles);
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.filename().string());
    testing_support::RunResult alone =
        testing_support::runSivo({"-q", "a[href]"}, {.input = testing_support::readWholeFile(page)});
    ASSERT_EQ(alone.status, 0);
    EXPECT_EQ(testing_support::readWholeFile(dir + "/pages/" + page.stem().string() + ".links"), alone.out);
  }
}

TEST(ManyDocuments, ParallelRecipeGivesOneRunPerPage) { checkRecipe(kRecipes[0]); }

TEST(ManyDocuments, XargsRecipeGivesOneRunPerPage) { checkRecipe(kRecipes[1]); }

}  // namespace
