#pragma once
// Reads the manual page's man(7) source as plain text, so tests can hold it
// against the program.

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The text one source line shows: a text line with its escapes replaced, or
// the arguments of a font macro (.B, .I, .BR, .IR, ...) joined as they are
// printed; other requests show nothing.
std::string roffText(std::string_view line);

// One tagged paragraph (.TP): its tag line and the text that follows it, up
// to the next paragraph or heading, each as plain text (lines joined by
// blanks).
struct ManItem {
  std::string tag;
  std::string text;
};

// The tagged paragraphs of the section headed `section` (.SH), in order.
std::vector<ManItem> manItems(const std::string& source, std::string_view section);

// The lines of every no-fill block (.nf to .fi) as plain text, each ended by
// a line feed.
std::string manNoFillText(const std::string& source);

}  // namespace testing_support
