// The recipes for running sivo over many pages, as the README and the manual
// page give them, run over a few pages: each must leave beside every page the
// same result as one run of sivo over that page alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  // Whether the recipe sends pages to other machines: those are stood in for
  // by folders of the scratch directory, reached through a stand-in for ssh,
  // and the pages travel there and back with rsync.
  bool remote = false;
};

constexpr Recipe kRecipes[] = {
    {"parallel", "parallel -j4 'sivo -q \"a[href]\" < {} > {.}.links' ::: pages/*.html"},
    {"xargs",
     "find pages -name '*.html' -print0 |\n"
     "  xargs -0 -n1 -P4 sh -c 'sivo -q \"a[href]\" < \"$1\" > \"${1%.html}.links\"' sh"},
    {"parallel",
     "RSYNC_OLD_ARGS=1 parallel --sshlogin host1,host2,: --trc {.}.links \\\n"
     "  'sivo -q \"a[href]\" < {} > {.}.links' ::: pages/*.html",
     true},
};

// The stand-in for ssh that GNU parallel is given (PARALLEL_SSH): "ssh
// [OPTION...] HOST [--] COMMAND..." runs COMMAND with sh in REMOTE/HOST, as
// ssh runs it in the login's home folder on HOST, and notes HOST and COMMAND
// in REMOTE/log. Like sshd it sets HOME and SHELL for the login: parallel's
// worker on the far side starts the job with $SHELL, and the test may run
// where SHELL is not set at all.
constexpr const char* kSshStandIn =
    "#!/bin/sh\n"
    "while [ $# -gt 0 ]; do\n"
    "  case $1 in\n"
    "    -l|-p|-o|-i|-F) shift 2 ;;\n"
    "    --) shift; break ;;\n"
    "    -*) shift ;;\n"
    "    *) break ;;\n"
    "  esac\n"
    "done\n"
    "host=$1; shift\n"
    "[ \"${1:-}\" = -- ] && shift\n"
    "echo \"$host $*\" >> \"$REMOTE/log\"\n"
    "mkdir -p \"$REMOTE/$host\" && cd \"$REMOTE/$host\" && HOME=$PWD SHELL=/bin/sh exec sh -c \"$*\"\n";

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
  std::vector<std::string> programs = {recipe.program};
  if (recipe.remote) programs.push_back("rsync");
  for (const std::string& program : programs) {
    if (testing_support::findProgram(program).empty()) {
      if (testing_support::missingProgramFails()) FAIL() << program << " is not installed";
      GTEST_SKIP() << program << " is not installed";
    }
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
  std::vector<std::string> env = {"PATH=" + binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  const std::string remote = dir + "/remote";
  if (recipe.remote) {
    fs::create_directory(remote);
    const std::string ssh = dir + "/ssh";
    std::ofstream(ssh) << kSshStandIn;
    fs::permissions(ssh, fs::perms::owner_all);
    env.push_back("PARALLEL_SSH=" + ssh);
    env.push_back("REMOTE=" + remote);
  }
  testing_support::CommandResult run = testing_support::runCommand({"/bin/sh", "-c", recipe.text}, dir, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  if (recipe.remote) {
    // Pages went to the other machines and their results came back with
    // rsync, and nothing of them is left there.
    std::string log = testing_support::readWholeFile(remote + "/log");
    EXPECT_NE(log.find("rsync --server --sender"), std::string::npos) << log;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(remote)) {
      if (e.is_regular_file() && e.path().filename() != "log") ADD_FAILURE() << "left behind: " << e.path();
    }
  }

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

TEST(ManyDocuments, ParallelOverOtherMachinesGivesOneRunPerPage) { checkRecipe(kRecipes[2]); }

}  // namespace
