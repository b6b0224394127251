#pragma once
// Tag names known to the tree builder, interned to small ids, with the
// category bits its rules test. Other names are compared by name.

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

// Category bits of an HTML element name.
using TagFlags = uint32_t;
inline constexpr TagFlags kSpecial = 1u << 0;             // the special category
inline constexpr TagFlags kFormatting = 1u << 1;          // goes on the list of active formatting elements
inline constexpr TagFlags kDefaultScope = 1u << 2;        // ends "in scope" searches
inline constexpr TagFlags kListScope = 1u << 3;           // also ends "in list item scope" searches
inline constexpr TagFlags kButtonScope = 1u << 4;         // also ends "in button scope" searches
inline constexpr TagFlags kTableScope = 1u << 5;          // ends "in table scope" searches
inline constexpr TagFlags kImpliedEnd = 1u << 6;          // popped when implied end tags are generated
inline constexpr TagFlags kImpliedEndThorough = 1u << 7;  // popped by the thorough variant
inline constexpr TagFlags kVoid = 1u << 8;                // never has an end tag or children
inline constexpr TagFlags kRawText = 1u << 9;             // the tokenizer switches to a text state after it
inline constexpr TagFlags kBreakOut = 1u << 10;           // its start tag leaves SVG and MathML content
inline constexpr TagFlags kClosesP = 1u << 11;            // its start tag in body closes a "p" in button scope
inline constexpr TagFlags kHeading = 1u << 12;            // h1 to h6

// The lower-case name of each TagId; "" for Unknown.
extern const std::string_view kTagNames[kTagCount];

// The flags of each TagId (HTML namespace); 0 for Unknown.
extern const TagFlags kTagFlags[kTagCount];

// The id of a lower-case tag name, or TagId::Unknown for any other name.
TagId tagIdOf(std::string_view name);

// Whether `id` has every bit of `flags`.
inline bool hasTagFlags(TagId id, TagFlags flags) {
  return (kTagFlags[static_cast<uint32_t>(id)] & flags) == flags;
}

}  // namespace document
