#include "document/tag.hpp"


namespace document {

const std::string_view kTagNames[kTagCount] = {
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
    /* a */ kFormatting,
    /* address */ kSpecial | kClosesP,
    /* annotation-xml */ 0,
    /* applet */ kSpecial | kDefaultScope,
    /* area */ kSpecial | kVoid,
    /* article */ kSpecial | kClosesP,
    /* aside */ kSpecial | kClosesP,
    /* b */ kFormatting | kBreakOut,
    /* base */ kSpecial | kVoid,
    /* basefont */ kSpecial | kVoid,
    /* bgsound */ kSpecial | kVoid,
    /* big */ kFormatting | kBreakOut,
    /* blockquote */ kSpecial | kBreakOut | kClosesP,
    /* body */ kSpecial | kBreakOut,
    /* br */ kSpecial | kVoid | kBreakOut,
    /* button */ kSpecial | kButtonScope,
    /* caption */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* center */ kSpecial | kBreakOut | kClosesP,
    /* code */ kFormatting | kBreakOut,
    /* col */ kSpecial | kVoid,
    /* colgroup */ kSpecial | kImpliedEndThorough,
    /* dd */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut | kClosesP,
    /* desc */ 0,
    /* details */ kSpecial | kClosesP,
    /* dialog */ kClosesP,
    /* dir */ kSpecial | kClosesP,
    /* div */ kSpecial | kBreakOut | kClosesP,
    /* dl */ kSpecial | kBreakOut | kClosesP,
    /* dt */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut | kClosesP,
    /* em */ kFormatting | kBreakOut,
    /* embed */ kSpecial | kVoid | kBreakOut,
    /* fieldset */ kSpecial | kClosesP,
    /* figcaption */ kSpecial | kClosesP,
    /* figure */ kSpecial | kClosesP,
    /* font */ kFormatting,
    /* footer */ kSpecial | kClosesP,
    /* foreignobject */ 0,
    /* form */ kSpecial | kClosesP,
    /* frame */ kSpecial | kVoid,
    /* frameset */ kSpecial,
    /* h1 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* h2 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* h3 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* h4 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* h5 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* h6 */ kSpecial | kBreakOut | kClosesP | kHeading,
    /* head */ kSpecial | kBreakOut,
    /* header */ kSpecial | kClosesP,
    /* hgroup */ kSpecial | kClosesP,
    /* hr */ kSpecial | kVoid | kBreakOut | kClosesP,
    /* html */ kSpecial | kDefaultScope | kTableScope,
    /* i */ kFormatting | kBreakOut,
    /* iframe */ kSpecial | kRawText,
    /* image */ kVoid,
    /* img */ kSpecial | kVoid | kBreakOut,
    /* input */ kSpecial | kVoid,
    /* keygen */ kSpecial | kVoid,
    /* li */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut | kClosesP,
    /* link */ kSpecial | kVoid,
    /* listing */ kSpecial | kBreakOut | kClosesP,
    /* main */ kSpecial | kClosesP,
    /* malignmark */ 0,
    /* marquee */ kSpecial | kDefaultScope,
    /* math */ 0,
    /* menu */ kSpecial | kBreakOut | kClosesP,
    /* meta */ kSpecial | kVoid | kBreakOut,
    /* mglyph */ 0,
    /* mi */ 0,
    /* mn */ 0,
    /* mo */ 0,
    /* ms */ 0,
    /* mtext */ 0,
    /* nav */ kSpecial | kClosesP,
    /* nobr */ kFormatting | kBreakOut,
    /* noembed */ kSpecial | kRawText,
    /* noframes */ kSpecial | kRawText,
    /* noscript */ kSpecial | kRawText,
    /* object */ kSpecial | kDefaultScope,
    /* ol */ kSpecial | kListScope | kBreakOut | kClosesP,
    /* optgroup */ kImpliedEnd | kImpliedEndThorough,
    /* option */ kImpliedEnd | kImpliedEndThorough,
    /* p */ kSpecial | kImpliedEnd | kImpliedEndThorough | kBreakOut | kClosesP,
    /* param */ kSpecial | kVoid,
    /* plaintext */ kSpecial | kRawText | kClosesP,
    /* pre */ kSpecial | kBreakOut | kClosesP,
    /* rb */ kImpliedEnd | kImpliedEndThorough,
    /* rp */ kImpliedEnd | kImpliedEndThorough,
    /* rt */ kImpliedEnd | kImpliedEndThorough,
    /* rtc */ kImpliedEnd | kImpliedEndThorough,
    /* ruby */ kBreakOut,
    /* s */ kFormatting | kBreakOut,
    /* script */ kSpecial | kRawText,
    /* section */ kSpecial | kClosesP,
    /* select */ kSpecial,
    /* small */ kFormatting | kBreakOut,
    /* source */ kSpecial | kVoid,
    /* span */ kBreakOut,
    /* strike */ kFormatting | kBreakOut,
    /* strong */ kFormatting | kBreakOut,
    /* style */ kSpecial | kRawText,
    /* sub */ kBreakOut,
    /* summary */ kSpecial | kClosesP,
    /* sup */ kBreakOut,
    /* svg */ 0,
    /* table */ kSpecial | kDefaultScope | kTableScope | kBreakOut,
    /* tbody */ kSpecial | kImpliedEndThorough,
    /* td */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* template */ kSpecial | kDefaultScope | kTableScope,
    /* textarea */ kSpecial | kRawText,
    /* tfoot */ kSpecial | kImpliedEndThorough,
    /* th */ kSpecial | kDefaultScope | kImpliedEndThorough,
    /* thead */ kSpecial | kImpliedEndThorough,
    /* title */ kSpecial | kRawText,
    /* tr */ kSpecial | kImpliedEndThorough,
    /* track */ kSpecial | kVoid,
    /* tt */ kFormatting | kBreakOut,
    /* u */ kFormatting | kBreakOut,
    /* ul */ kSpecial | kListScope | kBreakOut | kClosesP,
    /* var */ kBreakOut,
    /* wbr */ kSpecial | kVoid,
    /* xmp */ kSpecial | kRawText | kClosesP,
};

namespace {

// An open-addressing table over the names, so a lookup costs one hash and
// usually one comparison.
constexpr uint32_t kSlots = 512;

uint32_t slotOf(std::string_view name) {
  uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
  h ^= static_cast<unsigned char>(name[0]) * 0x85EBCA6Bu;
  h ^= static_cast<unsigned char>(name[name.size() - 1]) * 0xC2B2AE35u;
  if (name.size() > 2) h ^= static_cast<unsigned char>(name[1]) * 0x27D4EB2Fu;
  return (h ^ (h >> 15)) & (kSlots - 1);
}

struct NameTable {
  uint8_t slot[kSlots] = {};  // TagId, 0 for an empty slot
  NameTable() {
    for (uint32_t i = 1; i < kTagCount; ++i) {
      uint32_t k = slotOf(kTagNames[i]);
      while (slot[k]) k = (k + 1) & (kSlots - 1);
      slot[k] = static_cast<uint8_t>(i);
    }
  }
};

}  // namespace

TagId tagIdOf(std::string_view name) {
  static const NameTable kNameTable;
  if (name.empty() || name.size() > 14) return TagId::Unknown;
  for (uint32_t k = slotOf(name);; k = (k + 1) & (kSlots - 1)) {
    uint8_t id = kNameTable.slot[k];
    if (!id) return TagId::Unknown;
    if (kTagNames[id] == name) return static_cast<TagId>(id);
  }
}

}  // namespace document
