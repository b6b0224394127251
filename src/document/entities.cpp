#include "document/entities.hpp"

#include <algorithm>
#include <cstdint>

namespace document {
namespace {

#include "document/entities_table.inc"

// An open-addressing table over the names, built at compile time, so a
// lookup costs one hash and mostly one comparison, or none for a run of
// letters that is no name (as in the query strings of addresses).
constexpr uint32_t kEntitySlots = 8192;
static_assert(kNamedEntityCount < kEntitySlots / 2);

constexpr uint32_t hashName(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

struct EntityTable {
  uint16_t slot[kEntitySlots] = {};  // index in kNamedEntities plus one, 0 for an empty slot
  constexpr EntityTable() {
    for (size_t i = 0; i < kNamedEntityCount; ++i) {
      uint32_t k = hashName(kNamedEntities[i].name) & (kEntitySlots - 1);
      while (slot[k] != 0) k = (k + 1) & (kEntitySlots - 1);
      slot[k] = static_cast<uint16_t>(i + 1);
    }
  }
};

constexpr EntityTable kEntityTable;

const NamedEntity* search(const NamedEntity* first, const NamedEntity* last, std::string_view name) {
  const NamedEntity* it =
      std::lower_bound(first, last, name, [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  if (it != last && it->name == name) return it;
  return nullptr;
}

}  // namespace

const NamedEntity* findNamedEntity(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntityNameLength) return nullptr;
  for (uint32_t k = hashName(name) & (kEntitySlots - 1);; k = (k + 1) & (kEntitySlots - 1)) {
    const uint16_t entry = kEntityTable.slot[k];
    if (entry == 0) return nullptr;
    const NamedEntity& e = kNamedEntities[entry - 1];
    if (e.name == name) return &e;
  }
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
