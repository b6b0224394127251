#include "document/entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace document {
namespace {

#include "document/entities_table.inc"

// For each byte the first entry of kNamedEntities whose name starts with a
// byte not below it; names start with ASCII letters, so the search is
// narrowed to the names that share the first letter.
struct FirstByteIndex {
  std::array<uint16_t, 257> start{};
};

constexpr FirstByteIndex buildIndex() {
  FirstByteIndex idx;
  size_t e = 0;
  for (size_t b = 0; b < 256; ++b) {
    while (e < kNamedEntityCount && static_cast<unsigned char>(kNamedEntities[e].name[0]) < b) ++e;
    idx.start[b] = static_cast<uint16_t>(e);
  }
  idx.start[256] = static_cast<uint16_t>(kNamedEntityCount);
  return idx;
}

constexpr FirstByteIndex kIndex = buildIndex();

const NamedEntity* search(const NamedEntity* first, const NamedEntity* last, std::string_view name) {
  const NamedEntity* it = std::lower_bound(
      first, last, name, [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  if (it != last && it->name == name) return it;
  return nullptr;
}

}  // namespace

const NamedEntity* findNamedEntity(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntityNameLength) return nullptr;
  auto b = static_cast<unsigned char>(name[0]);
  return search(kNamedEntities + kIndex.start[b], kNamedEntities + kIndex.start[b + 1], name);
}

const NamedEntity* findLegacyPrefix(std::string_view run) {
  const NamedEntity* end = kLegacyEntities + kLegacyEntityCount;
  for (size_t len = std::min(run.size(), kMaxLegacyNameLength); len >= 2; --len) {
    if (const NamedEntity* e = search(kLegacyEntities, end, run.substr(0, len))) return e;
  }
  return nullptr;
}

size_t namedEntityCount() { return kNamedEntityCount; }

}  // namespace document
