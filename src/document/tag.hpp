#pragma once
// Tag names known to the parser and the writer, interned to small ids, with
// the category bits their rules test: the one place that says which names
// belong to which category. Other names are compared by name.

#include <cstdint>
#include <string_view>

namespace document {

// The known tag names, in byte order of their lower-case names after Unknown.
enum class TagId : uint16_t {
  Unknown,
  A,
  Address,
  AnnotationXml,
  Applet,
  Area,
  Article,
  Aside,
  B,
  Base,
  Basefont,
  Bgsound,
  Big,
  Blockquote,
  Body,
  Br,
  Button,
  Caption,
  Center,
  Code,
  Col,
  Colgroup,
  Dd,
  Desc,
  Details,
  Dialog,
  Dir,
  Div,
  Dl,
  Dt,
  Em,
  Embed,
  Fieldset,
  Figcaption,
  Figure,
  Font,
  Footer,
  Foreignobject,
  Form,
  Frame,
  Frameset,
  H1,
  H2,
  H3,
  H4,
  H5,
  H6,
  Head,
  Header,
  Hgroup,
  Hr,
  Html,
  I,
  Iframe,
  Image,
  Img,
  Input,
  Keygen,
  Li,
  Link,
  Listing,
  Main,
  Malignmark,
  Marquee,
  Math,
  Menu,
  Meta,
  Mglyph,
  Mi,
  Mn,
  Mo,
  Ms,
  Mtext,
  Nav,
  Nobr,
  Noembed,
  Noframes,
  Noscript,
  Object,
  Ol,
  Optgroup,
  Option,
  P,
  Param,
  Plaintext,
  Pre,
  Rb,
  Rp,
  Rt,
  Rtc,
  Ruby,
  S,
  Script,
  Section,
  Select,
  Small,
  Source,
  Span,
  Strike,
  Strong,
  Style,
  Sub,
  Summary,
  Sup,
  Svg,
  Table,
  Tbody,
  Td,
  Template,
  Textarea,
  Tfoot,
  Th,
  Thead,
  Title,
  Tr,
  Track,
  Tt,
  U,
  Ul,
  Var,
  Wbr,
  Xmp,
};

// Number of TagId values, Unknown included.
inline constexpr uint32_t kTagCount = static_cast<uint32_t>(TagId::Xmp) + 1;

// Category bits of a tag name. Two families live here, and they differ:
//  - The tree builder's categories (kSpecial to kHeading) hold for HTML
//    elements; SVG and MathML elements have their own rules.
//  - The output format's categories (kWritten...) go by the element's name
//    alone, whatever its namespace: an SVG element named "input" is written
//    as a void element. They are not the parser's lists: "frame" is popped
//    at once by the parser but written with an end tag, and "textarea" and
//    "title" switch the tokenizer to RCDATA but have their text escaped.
using TagFlags = uint32_t;
inline constexpr TagFlags kSpecial = 1u << 0;             // the special category
inline constexpr TagFlags kDefaultScope = 1u << 1;        // ends "in scope" searches
inline constexpr TagFlags kListScope = 1u << 2;           // also ends "in list item scope" searches
inline constexpr TagFlags kButtonScope = 1u << 3;         // also ends "in button scope" searches
inline constexpr TagFlags kTableScope = 1u << 4;          // ends "in table scope" searches
inline constexpr TagFlags kImpliedEnd = 1u << 5;          // popped when implied end tags are generated
inline constexpr TagFlags kImpliedEndThorough = 1u << 6;  // popped by the thorough variant
inline constexpr TagFlags kBreakOut = 1u << 7;            // its start tag leaves SVG and MathML content
inline constexpr TagFlags kHeading = 1u << 8;             // h1 to h6
// Its start tag switches the tokenizer to RCDATA (title, textarea), script
// data (script), plaintext (plaintext) or raw text (the others).
inline constexpr TagFlags kSwitchesTokenizer = 1u << 9;
// Written as "<name .../>" and never with children: writing fails when it
// has any.
inline constexpr TagFlags kWrittenVoid = 1u << 10;
// Its text children are written as they are, without escaping.
inline constexpr TagFlags kWrittenRaw = 1u << 11;
// A first text child that starts with LF is written with one LF more (the
// parser dropped one there).
inline constexpr TagFlags kWrittenExtraNewline = 1u << 12;

// The lower-case name of each TagId; "" for Unknown.
extern const std::string_view kTagNames[kTagCount];

// The flags of each TagId; 0 for Unknown.
extern const TagFlags kTagFlags[kTagCount];

// The id of a lower-case tag name, or TagId::Unknown for any other name.
TagId tagIdOf(std::string_view name);

// Whether `id` has every bit of `flags`.
inline bool hasTagFlags(TagId id, TagFlags flags) {
  return (kTagFlags[static_cast<uint32_t>(id)] & flags) == flags;
}

}  // namespace document
