#include "document/tag.hpp"

#include <bit>
#include <cstring>

namespace document {

// clang-format off
constexpr std::string_view kTagNames[kTagCount] = {
    "",
    "a", "address", "annotation-xml", "applet", "area", "article", "aside", "b",
    "base", "basefont", "bgsound", "big", "blockquote", "body", "br", "button",
    "caption", "center", "code", "col", "colgroup", "dd", "desc", "details",
    "dialog", "dir", "div", "dl", "dt", "em", "embed", "fieldset",
    "figcaption", "figure", "font", "footer", "foreignobject", "form", "frame", "frameset",
    "h1", "h2", "h3", "h4", "h5", "h6", "head", "header",
    "hgroup", "hr", "html", "i", "iframe", "image", "img", "input",
    "keygen", "li", "link", "listing", "main", "malignmark", "marquee", "math",
    "menu", "meta", "mglyph", "mi", "mn", "mo", "ms", "mtext",
    "nav", "nobr", "noembed", "noframes", "noscript", "object", "ol", "optgroup",
    "option", "p", "param", "plaintext", "pre", "rb", "rp", "rt",
    "rtc", "ruby", "s", "script", "section", "select", "small", "source",
    "span", "strike", "strong", "style", "sub", "summary", "sup", "svg",
    "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead",
    "title", "tr", "track", "tt", "u", "ul", "var", "wbr",
    "xmp",
};
// clang-format on

const TagFlags kTagFlags[kTagCount] = {
    /* unknown */ 0,
    /* a */ 0,
    /* address */ kSpecial,
    /* annotation-xml */ 0,
    /* applet */ kSpecial | kDefaultScope,
    /* area */ kSpecial | kWrittenVoid,
    /* article */ kSpecial,
    /* aside */ kSpecial,
    /* b */ kBreakOut,
    /* base */ kSpecial | kWrittenVoid,
    /* basefont */ kSpecial,
    /* bgsound */ kSpecial,
    /* big */ kBreakOut,
    /* blockquote */ kSpecial | kBreakOut,
    /* body */ kSpecial | kBreakOut,
    /* br */ kSpecial | kBreakOut | kWrittenVoid,
    /* button */ kSpecial | kButtonScope,
    /* caption */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* center */ kSpecial | kBreakOut,
    /* code */ kBreakOut,
    /* col */ kSpecial | kWrittenVoid,
    /* colgroup */ kSpecial | kImpliedEndThorough,
    /* dd */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut,
    /* desc */ 0,
    /* details */ kSpecial,
    /* dialog */ 0,
    /* dir */ kSpecial,
    /* div */ kSpecial | kBreakOut,
    /* dl */ kSpecial | kBreakOut,
    /* dt */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut,
    /* em */ kBreakOut,
    /* embed */ kSpecial | kBreakOut | kWrittenVoid,
    /* fieldset */ kSpecial,
    /* figcaption */ kSpecial,
    /* figure */ kSpecial,
    /* font */ 0,
    /* footer */ kSpecial,
    /* foreignobject */ 0,
    /* form */ kSpecial,
    /* frame */ kSpecial,
    /* frameset */ kSpecial,
    /* h1 */ kSpecial | kBreakOut | kHeading,
    /* h2 */ kSpecial | kBreakOut | kHeading,
    /* h3 */ kSpecial | kBreakOut | kHeading,
    /* h4 */ kSpecial | kBreakOut | kHeading,
    /* h5 */ kSpecial | kBreakOut | kHeading,
    /* h6 */ kSpecial | kBreakOut | kHeading,
    /* head */ kSpecial | kBreakOut,
    /* header */ kSpecial,
    /* hgroup */ kSpecial,
    /* hr */ kSpecial | kBreakOut | kWrittenVoid,
    /* html */ kSpecial | kDefaultScope | kTableScope,
    /* i */ kBreakOut,
    /* iframe */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* image */ 0,
    /* img */ kSpecial | kBreakOut | kWrittenVoid,
    /* input */ kSpecial | kWrittenVoid,
    /* keygen */ kSpecial | kWrittenVoid,
    /* li */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut,
    /* link */ kSpecial | kWrittenVoid,
    /* listing */ kSpecial | kBreakOut | kWrittenExtraNewline,
    /* main */ kSpecial,
    /* malignmark */ 0,
    /* marquee */ kSpecial | kDefaultScope,
    /* math */ 0,
    /* menu */ kSpecial | kBreakOut,
    /* meta */ kSpecial | kBreakOut | kWrittenVoid,
    /* mglyph */ 0,
    /* mi */ 0,
    /* mn */ 0,
    /* mo */ 0,
    /* ms */ 0,
    /* mtext */ 0,
    /* nav */ kSpecial,
    /* nobr */ kBreakOut,
    /* noembed */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* noframes */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* noscript */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* object */ kSpecial | kDefaultScope,
    /* ol */ kSpecial | kListScope | kBreakOut,
    /* optgroup */ kImpliedEnd | kImpliedEndThorough,
    /* option */ kImpliedEnd | kImpliedEndThorough,
    /* p */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut,
    /* param */ kSpecial | kWrittenVoid,
    /* plaintext */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* pre */ kSpecial | kBreakOut | kWrittenExtraNewline,
    /* rb */ kImpliedEnd | kImpliedEndThorough,
    /* rp */ kImpliedEnd | kImpliedEndThorough,
    /* rt */ kImpliedEnd | kImpliedEndThorough,
    /* rtc */ kImpliedEnd | kImpliedEndThorough,
    /* ruby */ kBreakOut,
    /* s */ kBreakOut,
    /* script */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* section */ kSpecial,
    /* select */ kSpecial,
    /* small */ kBreakOut,
    /* source */ kSpecial | kWrittenVoid,
    /* span */ kBreakOut,
    /* strike */ kBreakOut,
    /* strong */ kBreakOut,
    /* style */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
    /* sub */ kBreakOut,
    /* summary */ kSpecial,
    /* sup */ kBreakOut,
    /* svg */ 0,
    /* table */ kSpecial | kDefaultScope | kTableScope | kBreakOut,
    /* tbody */ kSpecial | kImpliedEndThorough,
    /* td */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* template */ kSpecial | kDefaultScope | kTableScope,
    /* textarea */ kSpecial | kSwitchesTokenizer | kWrittenExtraNewline,
    /* tfoot */ kSpecial | kImpliedEndThorough,
    /* th */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* thead */ kSpecial | kImpliedEndThorough,
    /* title */ kSpecial | kSwitchesTokenizer,
    /* tr */ kSpecial | kImpliedEndThorough,
    /* track */ kSpecial | kWrittenVoid,
    /* tt */ kBreakOut,
    /* u */ kBreakOut,
    /* ul */ kSpecial | kListScope | kBreakOut,
    /* var */ kBreakOut,
    /* wbr */ kSpecial | kWrittenVoid,
    /* xmp */ kSpecial | kSwitchesTokenizer | kWrittenRaw,
};

namespace {

// A name of up to 16 bytes as two words: its first eight bytes and its last
// eight (overlapping for shorter names, zero-filled for names under eight
// bytes). With the length they tell any two such names apart.
struct NameKey {
  uint64_t head = 0;
  uint64_t tail = 0;
  uint32_t size = 0;

  constexpr bool operator==(const NameKey&) const = default;
};

// Bytes [at, at + count) of `name` (count at most 8) as a little-endian word.
constexpr uint64_t word(std::string_view name, size_t at, size_t count) {
  uint64_t w = 0;
  for (size_t i = 0; i < count; ++i)
    w |= static_cast<uint64_t>(static_cast<unsigned char>(name[at + i])) << (8 * i);
  return w;
}

constexpr NameKey keyOf(std::string_view name) {
  NameKey k;
  k.size = static_cast<uint32_t>(name.size());
  size_t first = name.size() < 8 ? name.size() : 8;
  k.head = word(name, 0, first);
  k.tail = name.size() > 8 ? word(name, name.size() - 8, 8) : 0;
  return k;
}

// An open-addressing table over the names, built at compile time, so a
// lookup costs one hash and usually one comparison of two words.
constexpr uint32_t kSlots = 512;

constexpr uint32_t slotOf(const NameKey& k) {
  uint64_t h = (k.head ^ (k.tail * 0x9E3779B97F4A7C15ull) ^ k.size) * 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(h >> 55) & (kSlots - 1);
}

struct NameTable {
  uint8_t slot[kSlots] = {};  // TagId, 0 for an empty slot
  NameKey keys[kTagCount] = {};
  constexpr NameTable() {
    for (uint32_t i = 1; i < kTagCount; ++i) {
      keys[i] = keyOf(kTagNames[i]);
      uint32_t k = slotOf(keys[i]);
      while (slot[k]) k = (k + 1) & (kSlots - 1);
      slot[k] = static_cast<uint8_t>(i);
    }
  }
};

constexpr NameTable kNameTable;

}  // namespace

TagId tagIdOf(std::string_view name) {
  static_assert(std::endian::native == std::endian::little, "the loads below build keyOf's words");
  if (name.empty() || name.size() > 16) return TagId::Unknown;
  // The words of keyOf, read with as few loads as the length allows.
  NameKey key;
  key.size = static_cast<uint32_t>(name.size());
  const char* p = name.data();
  if (name.size() >= 8) {
    std::memcpy(&key.head, p, 8);
    if (name.size() > 8) std::memcpy(&key.tail, p + name.size() - 8, 8);
  } else if (name.size() >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + name.size() - 4, 4);
    key.head = lo | static_cast<uint64_t>(hi) << (8 * (name.size() - 4));
  } else if (name.size() >= 2) {
    uint16_t lo, hi;
    std::memcpy(&lo, p, 2);
    std::memcpy(&hi, p + name.size() - 2, 2);
    key.head = lo | static_cast<uint64_t>(hi) << (8 * (name.size() - 2));
  } else {
    key.head = static_cast<unsigned char>(p[0]);
  }
  for (uint32_t k = slotOf(key);; k = (k + 1) & (kSlots - 1)) {
    uint8_t id = kNameTable.slot[k];
    if (!id) return TagId::Unknown;
    if (kNameTable.keys[id] == key) return static_cast<TagId>(id);
  }
}

}  // namespace document
