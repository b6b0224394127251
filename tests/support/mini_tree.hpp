#pragma once
// Builds small document trees for matcher tests from a strict mini markup,
// without the HTML parser: nothing is implied or repaired, so a test states
// every element (html, head, body) it wants.
//   <tag a="v" b='v' c=v d>  start tag; br, hr, img, input, link, meta and
//                            "<x/>" have no end tag
//   </tag>                   closes the innermost open tag of that name
//   <!--text-->              comment; <!DOCTYPE name> doctype
//   anything else            text; &nbsp; &lt; &gt; &amp; are decoded
// Tag names and keys are kept as written (so capitals stay).

#include <memory>
#include <string>
#include <string_view>

#include "document/dom.hpp"

namespace testing_support {

std::unique_ptr<document::Document> buildTree(std::string_view markup);

// A short label of a node: an element as its tag name with "#id" when it
// has an id, a text node as its data in single quotes, a comment as
// "<!--data-->".
std::string nodeLabel(const document::DocNode& node);

}  // namespace testing_support
