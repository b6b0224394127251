#include "document/tag.hpp"


namespace document {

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

// An open-addressing table over the names, built at compile time, so a
// lookup costs one hash and usually one comparison.
constexpr uint32_t kSlots = 512;

constexpr uint32_t slotOf(std::string_view name) {
  uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
  h ^= static_cast<unsigned char>(name[0]) * 0x85EBCA6Bu;
  h ^= static_cast<unsigned char>(name[name.size() - 1]) * 0xC2B2AE35u;
  if (name.size() > 2) h ^= static_cast<unsigned char>(name[1]) * 0x27D4EB2Fu;
  return (h ^ (h >> 15)) & (kSlots - 1);
}

struct NameTable {
  uint8_t slot[kSlots] = {};  // TagId, 0 for an empty slot
  constexpr NameTable() {
    for (uint32_t i = 1; i < kTagCount; ++i) {
      uint32_t k = slotOf(kTagNames[i]);
      while (slot[k]) k = (k + 1) & (kSlots - 1);
      slot[k] = static_cast<uint8_t>(i);
    }
  }
};

constexpr NameTable kNameTable;

// Whether `a` and `b` (of equal, short length) hold the same bytes.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

TagId tagIdOf(std::string_view name) {
  if (name.empty() || name.size() > 14) return TagId::Unknown;
  for (uint32_t k = slotOf(name);; k = (k + 1) & (kSlots - 1)) {
    uint8_t id = kNameTable.slot[k];
    if (!id) return TagId::Unknown;
    std::string_view known = kTagNames[id];
    if (known.size() == name.size() && sameBytes(known.data(), name.data(), name.size())) {
      return static_cast<TagId>(id);
    }
  }
}

}  // namespace document
