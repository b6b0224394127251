// The html5lib tree-construction suite, when its data is present beside the
// source tree; without it the test is skipped, except under CI=true, where a
// missing suite fails the run rather than pass while testing nothing. Every
// whole-document case runs (fragment cases and cases for
// scripting disabled are skipped); its tree must match the expected dump,
// except for the cases listed in html5lib_deviations.txt, where one of this
// parser's own rules gives a different tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "support/tree_dump.hpp"

namespace document {
namespace {

namespace fs = std::filesystem;

struct SuiteCase {
  std::string id;  // "file.dat:index"
  std::string data;
  std::string expected;
  bool skipped = false;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The suite shows a template's children under a "content" line; our
// templates hold their children directly. Drops those lines and moves their
// subtrees up one level.
std::string withoutTemplateContent(const std::string& dump) {
  std::vector<std::string> entries;
  size_t pos = 0;
  while (pos < dump.size()) {
    size_t eol = dump.find('\n', pos);
    if (eol == std::string::npos) eol = dump.size();
    std::string line = dump.substr(pos, eol - pos);
    if (line.rfind("| ", 0) == 0 || entries.empty()) entries.push_back(line);
    else entries.back() += "\n" + line;
    pos = eol + 1;
  }
  std::string out;
  std::vector<size_t> contentDepths;
  for (std::string& e : entries) {
    size_t spaces = 0;
    while (2 + spaces < e.size() && e[2 + spaces] == ' ') ++spaces;
    size_t depth = spaces / 2;
    while (!contentDepths.empty() && depth <= contentDepths.back()) contentDepths.pop_back();
    if (e.compare(2 + spaces, std::string::npos, "content") == 0) {
      contentDepths.push_back(depth);
      continue;
    }
    size_t shift = 2 * contentDepths.size();
    out += "| " + e.substr(2 + std::min(shift, spaces)) + "\n";
  }
  return out;
}

std::vector<SuiteCase> readCases(const fs::path& file) {
  std::string text = readFile(file);
  std::vector<SuiteCase> cases;
  std::vector<size_t> starts;
  if (text.rfind("#data\n", 0) == 0) starts.push_back(0);
  for (size_t p = text.find("\n\n#data\n"); p != std::string::npos; p = text.find("\n\n#data\n", p + 1)) {
    starts.push_back(p + 2);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size();
    std::string block = text.substr(starts[i], end - starts[i]);
    SuiteCase c;
    c.id = file.filename().string() + ":" + std::to_string(i);
    size_t errors = block.find("\n#errors\n");
    size_t doc = block.find("\n#document\n");
    if (errors == std::string::npos || doc == std::string::npos) {
      c.skipped = true;
      cases.push_back(c);
      continue;
    }
    c.data = block.substr(6, errors - 6);
    std::string meta = block.substr(errors, doc - errors + 1);
    c.skipped = meta.find("\n#document-fragment\n") != std::string::npos ||
                meta.find("\n#script-off\n") != std::string::npos;
    std::string expected = block.substr(doc + 11);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    c.expected = withoutTemplateContent(expected + "\n");
    cases.push_back(c);
  }
  return cases;
}

// "file.dat:index" of each listed deviation, with its reason.
std::map<std::string, std::string> readDeviations() {
  std::map<std::string, std::string> out;
  std::ifstream in(SIVO_SOURCE_DIR "/tests/document/html5lib_deviations.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    out[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return out;
}

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

TEST(Html5libTest, TreeConstruction) {
  const fs::path dir = fs::path(SIVO_SOURCE_DIR).parent_path() / "shared/html5lib-tests/tree-construction";
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".dat") files.push_back(e.path());
    }
  }
  if (files.empty()) {
    if (runningInCi()) FAIL() << "html5lib data missing under CI=true: no .dat files in " << dir;
    std::cerr << "html5lib data not present (no .dat files in " << dir << "): conformance not checked\n";
    GTEST_SKIP() << "html5lib data not present in " << dir;
  }
  std::sort(files.begin(), files.end());
  std::map<std::string, std::string> deviations = readDeviations();
  int passed = 0, deviating = 0, skipped = 0;
  std::vector<std::string> nowPassing;
  for (const fs::path& f : files) {
    for (const SuiteCase& c : readCases(f)) {
      if (c.skipped) {
        ++skipped;
        continue;
      }
      auto doc = parseDocument(c.data);
      ASSERT_TRUE(doc.has_value());
      std::string got = testing_support::dumpTree(*doc.value()->root);
      bool listed = deviations.count(c.id) > 0;
      if (got == c.expected) {
        ++passed;
        if (listed) nowPassing.push_back(c.id);
        continue;
      }
      if (listed) {
        ++deviating;
        continue;
      }
      ADD_FAILURE() << c.id << "\n#data\n" << c.data << "\n#expected\n" << c.expected << "#got\n" << got;
    }
  }
  for (const std::string& id : nowPassing) ADD_FAILURE() << "listed deviation now passes: " << id;
  std::cout << "html5lib tree construction: " << passed << " passed, " << deviating << " listed deviations, "
            << skipped << " skipped\n";
}

}  // namespace
}  // namespace document
