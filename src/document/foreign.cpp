// The rules for SVG and MathML content, with tag and attribute name
// adjustments.

#include <algorithm>
#include <cstring>

#include "document/tree_builder.hpp"

namespace document {

namespace {

struct NamePair {
  std::string_view lower;
  std::string_view adjusted;
};

// SVG element names written in lower case and their mixed-case form, sorted.
// feDropShadow is not among them: an SVG element written fedropshadow keeps
// its lower-case name.
constexpr NamePair kSvgTagNames[] = {
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
};

// SVG attribute names and their mixed-case form, sorted.
constexpr NamePair kSvgAttrNames[] = {
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
    {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
};

struct ForeignAttr {
  std::string_view name;
  AttrNs ns;
  std::string_view key;
};

// The attributes of SVG and MathML elements that are split at their colon.
constexpr ForeignAttr kForeignAttrs[] = {
    {"xlink:actuate", AttrNs::Xlink, "actuate"}, {"xlink:arcrole", AttrNs::Xlink, "arcrole"},
    {"xlink:href", AttrNs::Xlink, "href"},       {"xlink:role", AttrNs::Xlink, "role"},
    {"xlink:show", AttrNs::Xlink, "show"},       {"xlink:title", AttrNs::Xlink, "title"},
    {"xlink:type", AttrNs::Xlink, "type"},       {"xml:base", AttrNs::Xml, "base"},
    {"xml:lang", AttrNs::Xml, "lang"},           {"xml:space", AttrNs::Xml, "space"},
    {"xmlns:xlink", AttrNs::Xmlns, "xlink"},
};

// The adjusted form of `name` in `table`, or null when it has none. It
// points into the table, so elements can share it.
const std::string_view* lookup(std::span<const NamePair> table, std::string_view name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamePair& p, std::string_view n) { return p.lower < n; });
  if (it != table.end() && it->lower == name) return &it->adjusted;
  return nullptr;
}

}  // namespace

// Adjusts the attributes of a start tag for an element in `ns`: SVG
// attribute names get their mixed case, MathML's definitionurl becomes
// definitionURL, and the xlink, xml and xmlns attributes are split.
void TreeBuilder::adjustForeignAttributes(Tok& tok, Ns ns) {
  NodeAttr* copy = nullptr;
  for (size_t i = 0; i < tok.attrs.size(); ++i) {
    const NodeAttr& a = tok.attrs[i];
    AttrNs attrNs = AttrNs::None;  // the tokenizer gives none
    std::string_view key = a.key();
    bool changed = false;
    if (ns == Ns::Svg) {
      if (const std::string_view* adjusted = lookup(kSvgAttrNames, key)) {
        key = *adjusted;
        changed = true;
      }
    } else if (ns == Ns::Math && key == "definitionurl") {
      key = "definitionURL";
      changed = true;
    }
    for (const ForeignAttr& f : kForeignAttrs) {
      if (key == f.name) {
        attrNs = f.ns;
        key = f.key;
        changed = true;
        break;
      }
    }
    if (!changed) continue;
    if (!copy) {
      copy = doc_.arena.makeArray<NodeAttr>(tok.attrs.size());
      std::memcpy(static_cast<void*>(copy), tok.attrs.data(), sizeof(NodeAttr) * tok.attrs.size());
    }
    copy[i] = NodeAttr::make(attrNs, key, a.value(), doc_.arena);
  }
  if (copy) tok.attrs = {copy, tok.attrs.size()};
}

// The rules for parsing tokens in SVG and MathML content.
Step TreeBuilder::foreignContent(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text: {
      for (size_t i = 0; framesetOk_ && i < tok.data.size(); ++i) {
        if (tok.data[i] != '\0' && !isHtmlSpace(tok.data[i])) framesetOk_ = false;
      }
      insertText(nulToReplacement(tok));
      return Step::Done;
    }
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::EndOfInput: return runMode(mode_, tok);
    case TokenKind::StartTag: {
      TagId t = tok.tag();
      bool breakOut = hasTagFlags(t, kBreakOut);
      if (t == TagId::Font) {
        breakOut = findAttr(tok.attrs, "color") || findAttr(tok.attrs, "face") || findAttr(tok.attrs, "size");
      }
      if (breakOut) {
        while (!stack_.empty()) {
          const ElementRec* c = current();
          if (c->ns() == Ns::Html || isMathTextIntegrationPoint(c) || isHtmlIntegrationPoint(c)) break;
          pop();
        }
        return runMode(mode_, tok);
      }
      Ns ns = current()->ns();
      adjustForeignAttributes(tok, ns);
      insertElement(tok, ns, ns == Ns::Svg ? lookup(kSvgTagNames, tok.data) : nullptr);
      // Content of an SVG or MathML "style", "script", "title" and the like
      // is parsed markup, not raw text.
      if (hasTagFlags(t, kSwitchesTokenizer) && t != TagId::Noscript) tokens_.cancelRawText();
      if (tok.selfClosing) pop();
      return Step::Done;
    }
    case TokenKind::EndTag: {
      // Matched from the current node down to the first HTML element.
      int32_t i = tok.name < lastAny_.size() ? lastAny_[tok.name] : -1;
      if (i >= 0 && i > topBound(Bound::Html)) {
        popUntilElement(stack_[i].el);
        return Step::Done;
      }
      return runMode(mode_, tok);
    }
  }
  return Step::Done;
}

}  // namespace document
