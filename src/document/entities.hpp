#pragma once
// The named character references of the HTML standard (less "nGt;" and
// "nLt;"), with their replacement text in UTF-8.

#include <cstddef>
#include <string_view>

namespace document {

// One named reference: its name as written after "&" (with the ";" where the
// name has one) and the UTF-8 text of its one or two code points.
struct NamedEntity {
  std::string_view name;
  std::string_view text;
};

// The reference whose name is exactly `name` ("amp;", "amp"), or nullptr.
// Names are case-sensitive.
const NamedEntity* findNamedEntity(std::string_view name);

// The longest legacy name (one that also matches without ";") that is a
// prefix of `run`, or nullptr.
const NamedEntity* findLegacyPrefix(std::string_view run);

// The number of names known, for tests.
size_t namedEntityCount();

}  // namespace document
