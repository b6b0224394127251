#include "document/tree_builder.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace document {

namespace {

TagId tagOf(const ElementRec* el) {
  return el->name < kTagCount ? static_cast<TagId>(el->name) : TagId::Unknown;
}

bool isHtml(const ElementRec* el, TagId tag) { return el->node.ns() == Ns::Html && el->name == static_cast<uint32_t>(tag); }

// The SVG and MathML elements that end scope searches and count as special.
bool isForeignScopeElement(const ElementRec* el) {
  switch (el->node.ns()) {
    case Ns::Html: return false;
    case Ns::Svg: {
      TagId t = tagOf(el);
      return t == TagId::Foreignobject || t == TagId::Desc || t == TagId::Title;
    }
    case Ns::Math: {
      TagId t = tagOf(el);
      return t == TagId::Mi || t == TagId::Mo || t == TagId::Mn || t == TagId::Ms || t == TagId::Mtext ||
             t == TagId::AnnotationXml;
    }
  }
  return false;
}

bool sameAttr(const NodeAttr& a, const NodeAttr& b) { return a.ns() == b.ns() && a.key() == b.key() && a.value() == b.value(); }

// Whether two attribute lists hold the same attributes, in any order.
bool sameAttributes(std::span<const NodeAttr> a, std::span<const NodeAttr> b) {
  if (a.size() != b.size()) return false;
  if (a.size() <= 16) {
    for (const NodeAttr& x : a) {
      bool found = false;
      for (const NodeAttr& y : b) {
        if (sameAttr(x, y)) { found = true; break; }
      }
      if (!found) return false;
    }
    return true;
  }
  auto less = [](const NodeAttr& x, const NodeAttr& y) {
    return std::make_tuple(x.ns(), x.key(), x.value()) < std::make_tuple(y.ns(), y.key(), y.value());
  };
  std::vector<NodeAttr> sa(a.begin(), a.end()), sb(b.begin(), b.end());
  std::sort(sa.begin(), sa.end(), less);
  std::sort(sb.begin(), sb.end(), less);
  for (size_t i = 0; i < sa.size(); ++i) {
    if (!sameAttr(sa[i], sb[i])) return false;
  }
  return true;
}

}  // namespace

const NodeAttr* findAttr(std::span<const NodeAttr> attrs, std::string_view key) {
  for (const NodeAttr& a : attrs) {
    if (a.key() == key) return &a;
  }
  return nullptr;
}

TreeBuilder::TreeBuilder(std::string_view text, Document& doc)
    : doc_(doc), builder_(doc.arena), tokens_(text, doc.arena) {
  doc_.root = builder_.createNode(NodeKind::Document, {});
  lastHtml_.assign(kTagCount, -1);
  lastAny_.assign(kTagCount, -1);
  ElementRec probe;
  for (uint32_t t = 0; t < kTagCount; ++t) {
    probe.name = t;
    uint32_t mask = 0;
    for (int b = 0; b < kBoundCount; ++b) mask |= isBoundary(static_cast<Bound>(b), &probe) ? 1u << b : 0;
    htmlBoundaryMask_[t] = static_cast<uint16_t>(mask);
  }
}

void TreeBuilder::run() {
  for (;;) {
    ElementRec* cur = current();
    tokens_.setCdataAllowed(cur && cur->node.ns() != Ns::Html);
    Token t = tokens_.next();
    Tok tok;
    tok.kind = t.kind;
    tok.data = t.data;
    tok.attrs = t.attrs;
    tok.selfClosing = t.selfClosing;
    if (t.kind == TokenKind::StartTag || t.kind == TokenKind::EndTag) tok.name = internName(t.data);
    process(tok);
    if (checkInvariants_ && !invariantsHold()) ++invariantFailures_;
    if (stopped_ || t.kind == TokenKind::EndOfInput) return;
  }
}

void TreeBuilder::process(Tok& tok) {
  for (;;) {
    Step s = useForeignRules(tok) ? foreignContent(tok) : runMode(mode_, tok);
    switch (s) {
      case Step::Done: return;
      case Step::Reprocess: continue;
      case Step::Stop: stopped_ = true; return;
    }
  }
}

// The tree construction dispatcher: whether the token goes to the rules for
// SVG and MathML content rather than to the insertion mode.
bool TreeBuilder::useForeignRules(const Tok& tok) const {
  const ElementRec* c = current();
  if (!c || c->node.ns() == Ns::Html) return false;
  if (tok.kind == TokenKind::EndOfInput) return false;
  bool start = tok.kind == TokenKind::StartTag;
  if (isMathTextIntegrationPoint(c)) {
    if (start && tok.tag() != TagId::Mglyph && tok.tag() != TagId::Malignmark) return false;
    if (tok.kind == TokenKind::Text) return false;
  }
  if (c->node.ns() == Ns::Math && tagOf(c) == TagId::AnnotationXml && start && tok.tag() == TagId::Svg) return false;
  if (isHtmlIntegrationPoint(c) && (start || tok.kind == TokenKind::Text)) return false;
  return true;
}

Step TreeBuilder::runMode(Mode mode, Tok& tok) {
  switch (mode) {
    case Mode::Initial: return initial(tok);
    case Mode::BeforeHtml: return beforeHtml(tok);
    case Mode::BeforeHead: return beforeHead(tok);
    case Mode::InHead: return inHead(tok);
    case Mode::AfterHead: return afterHead(tok);
    case Mode::InBody: return inBody(tok);
    case Mode::Text: return textMode(tok);
    case Mode::InTable: return inTable(tok);
    case Mode::InCaption: return inCaption(tok);
    case Mode::InColumnGroup: return inColumnGroup(tok);
    case Mode::InTableBody: return inTableBody(tok);
    case Mode::InRow: return inRow(tok);
    case Mode::InCell: return inCell(tok);
    case Mode::InSelect: return inSelect(tok);
    case Mode::InSelectInTable: return inSelectInTable(tok);
    case Mode::InTemplate: return inTemplate(tok);
    case Mode::AfterBody: return afterBody(tok);
    case Mode::InFrameset: return inFrameset(tok);
    case Mode::AfterFrameset: return afterFrameset(tok);
    case Mode::AfterAfterBody: return afterAfterBody(tok);
    case Mode::AfterAfterFrameset: return afterAfterFrameset(tok);
  }
  return Step::Done;
}

uint32_t TreeBuilder::internName(std::string_view name) {
  TagId id = tagIdOf(name);
  if (id != TagId::Unknown) return static_cast<uint32_t>(id);
  auto [it, added] = names_.try_emplace(name, static_cast<uint32_t>(kTagCount + names_.size()));
  if (added) {
    lastHtml_.push_back(-1);
    lastAny_.push_back(-1);
  }
  return it->second;
}

// ---------------------------------------------------------------------------
// Creating and inserting nodes

ElementRec* TreeBuilder::createElement(const Tok& tok, Ns ns, std::string_view name) {
  // A known tag name is kept as the table's copy rather than a view into
  // the source: every element of that name then shares the same few bytes,
  // which stay in cache when a search compares names.
  TagId tag = TagId::Unknown;
  if (tok.name < kTagCount && kTagNames[tok.name] == name) {
    name = kTagNames[tok.name];
    tag = tok.tag();
  } else if (name != tok.data) {
    tag = tagIdOf(name);  // an SVG name with its mixed case
  }
  ElementRec* el = doc_.arena.make<ElementRec>();
  builder_.initElement(&el->node, name, tag, ns, tok.attrs);
  el->name = tok.name;
  return el;
}

// The appropriate place for inserting a node, with foster parenting.
TreeBuilder::Place TreeBuilder::appropriatePlace(DocNode* overrideTarget) const {
  DocNode* target = overrideTarget ? overrideTarget : &current()->node;
  if (fosterParenting_ && target->kind() == NodeKind::Element) {
    const ElementRec* t = rec(target);
    TagId id = tagOf(t);
    if (t->node.ns() == Ns::Html && (id == TagId::Table || id == TagId::Tbody || id == TagId::Tfoot ||
                              id == TagId::Thead || id == TagId::Tr)) {
      int32_t lastTemplate = lastHtml(TagId::Template);
      int32_t lastTable = lastHtml(TagId::Table);
      if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
        return {&stack_[lastTemplate].el->node, nullptr};
      }
      if (lastTable < 0) return {&stack_[0].el->node, nullptr};
      DocNode* table = &stack_[lastTable].el->node;
      if (table->parent()) return {table->parent(), table};
      return {&stack_[lastTable - 1].el->node, nullptr};
    }
  }
  return {target, nullptr};
}

ElementRec* TreeBuilder::insertElement(const Tok& tok, Ns ns, std::string_view name) {
  Place place = appropriatePlace();
  ElementRec* el = createElement(tok, ns, name);
  bool documentFull = false;
  if (place.parent->kind() == NodeKind::Document) {
    for (DocNode* c = place.parent->firstChild(); c; c = c->nextSibling()) {
      if (c->kind() == NodeKind::Element) documentFull = true;
    }
  }
  if (!documentFull) builder_.insertBefore(place.parent, &el->node, place.before);
  push(el);
  return el;
}

bool TreeBuilder::insertLeadingSpace(Tok& tok) {
  size_t n = leadingSpace(tok.data);
  insertText(tok.data.substr(0, n));
  tok.data.remove_prefix(n);
  return tok.data.empty();
}

void TreeBuilder::insertText(std::string_view text) {
  if (text.empty()) return;
  Place place = appropriatePlace();
  if (place.parent->kind() == NodeKind::Document) return;
  builder_.insertText(place.parent, place.before, text);
}

void TreeBuilder::insertComment(std::string_view text, DocNode* parent) {
  DocNode* c = builder_.createNode(NodeKind::Comment, text);
  if (parent) {
    builder_.append(parent, c);
    return;
  }
  Place place = appropriatePlace();
  builder_.insertBefore(place.parent, c, place.before);
}

// The generic raw text and RCDATA element parsing algorithms: the tokenizer
// has already switched its state after the start tag.
void TreeBuilder::insertRawTextElement(const Tok& tok) {
  insertHtmlElement(tok);
  originalMode_ = mode_;
  mode_ = Mode::Text;
}

// ---------------------------------------------------------------------------
// The stack of open elements

bool TreeBuilder::isBoundary(Bound b, const ElementRec* el) const {
  bool html = el->node.ns() == Ns::Html;
  TagId t = tagOf(el);
  TagFlags f = html ? kTagFlags[static_cast<uint32_t>(t)] : 0;
  bool defaultScope = html ? (f & kDefaultScope) != 0 : isForeignScopeElement(el);
  switch (b) {
    case Bound::Default: return defaultScope;
    case Bound::ListItem: return defaultScope || (f & kListScope) != 0;
    case Bound::Button: return defaultScope || (f & kButtonScope) != 0;
    case Bound::Table: return (f & kTableScope) != 0;
    case Bound::Select: return !(html && (t == TagId::Optgroup || t == TagId::Option));
    case Bound::Special: return html ? (f & kSpecial) != 0 : isForeignScopeElement(el);
    case Bound::SpecialLi:
      return (html ? (f & kSpecial) != 0 : isForeignScopeElement(el)) &&
             !(html && (t == TagId::Address || t == TagId::Div || t == TagId::P));
    case Bound::Html: return html;
    case Bound::Reset:
      if (!html) return false;
      switch (t) {
        case TagId::Select: case TagId::Td: case TagId::Th: case TagId::Tr: case TagId::Tbody:
        case TagId::Thead: case TagId::Tfoot: case TagId::Caption: case TagId::Colgroup:
        case TagId::Table: case TagId::Template: case TagId::Head: case TagId::Body:
        case TagId::Frameset: case TagId::Html:
          return true;
        default:
          return false;
      }
  }
  return false;
}

// The Bound kinds that `el` ends, one bit each; table-driven for HTML
// elements.
uint32_t TreeBuilder::boundaryMask(const ElementRec* el) const {
  if (el->node.ns() == Ns::Html) return el->name < kTagCount ? htmlBoundaryMask_[el->name] : htmlBoundaryMask_[0];
  uint32_t mask = 0;
  for (int b = 0; b < kBoundCount; ++b) mask |= isBoundary(static_cast<Bound>(b), el) ? 1u << b : 0;
  return mask;
}

// Fills in the links of stack entry `i` from the entries below it.
void TreeBuilder::rewindFrom(int32_t pos) {
  for (int32_t i = pos; i <= top(); ++i) {
    OpenEntry& e = stack_[i];
    ElementRec* el = e.el;
    uint32_t mask = boundaryMask(el);
    for (int b = 0; b < kBoundCount; ++b) {
      e.bound[b] = (mask >> b) & 1 ? i : (i > 0 ? stack_[i - 1].bound[b] : -1);
    }
    e.prevAny = lastAny_[el->name];
    lastAny_[el->name] = i;
    if (el->node.ns() == Ns::Html) {
      e.prevHtml = lastHtml_[el->name];
      lastHtml_[el->name] = i;
    } else {
      e.prevHtml = -1;
      ++foreignOpen_;
    }
    el->stackPos = i;
  }
}

// Undoes the links of the entries from the top down to `pos`, leaving them
// in place.
void TreeBuilder::unwindTo(int32_t pos) {
  for (int32_t i = top(); i >= pos; --i) {
    OpenEntry& e = stack_[i];
    ElementRec* el = e.el;
    lastAny_[el->name] = e.prevAny;
    if (el->node.ns() == Ns::Html) lastHtml_[el->name] = e.prevHtml; else --foreignOpen_;
    el->stackPos = -1;
  }
}

void TreeBuilder::push(ElementRec* el) {
  stack_.push_back(OpenEntry{el});
  rewindFrom(top());
}

void TreeBuilder::pop() {
  if (stack_.empty()) return;
  unwindTo(top());
  stack_.pop_back();
}

void TreeBuilder::popUntilName(TagId tag) {
  while (!stack_.empty()) {
    ElementRec* el = current();
    pop();
    if (isHtml(el, tag)) return;
  }
}

void TreeBuilder::popUntilElement(ElementRec* target) {
  while (!stack_.empty()) {
    ElementRec* el = current();
    pop();
    if (el == target) return;
  }
}

void TreeBuilder::removeFromStack(int32_t pos) {
  unwindTo(pos);
  stack_.erase(static_cast<size_t>(pos));
  rewindFrom(pos);
}

void TreeBuilder::insertIntoStack(int32_t pos, ElementRec* el) {
  unwindTo(pos);
  stack_.insert(static_cast<size_t>(pos), OpenEntry{el});
  rewindFrom(pos);
}

void TreeBuilder::replaceInStack(int32_t pos, ElementRec* el) {
  unwindTo(pos);
  stack_[pos].el = el;
  rewindFrom(pos);
}

bool TreeBuilder::currentIs(TagId tag) const {
  const ElementRec* c = current();
  return c && isHtml(c, tag);
}

bool TreeBuilder::nameInScope(uint32_t name, Bound b) const {
  int32_t i = lastHtml(name);
  return i >= 0 && i >= topBound(b);
}

bool TreeBuilder::inScope(TagId tag, Bound b) const { return nameInScope(static_cast<uint32_t>(tag), b); }

bool TreeBuilder::elementInScope(const ElementRec* el, Bound b) const {
  return el->stackPos >= 0 && el->stackPos >= topBound(b);
}

void TreeBuilder::generateImpliedEndTags(TagId except) {
  for (;;) {
    const ElementRec* c = current();
    if (!c || c->node.ns() != Ns::Html) return;
    TagId t = tagOf(c);
    if (t == except || !hasTagFlags(t, kImpliedEnd)) return;
    pop();
  }
}

void TreeBuilder::generateImpliedEndTagsThoroughly() {
  for (;;) {
    const ElementRec* c = current();
    if (!c || c->node.ns() != Ns::Html || !hasTagFlags(tagOf(c), kImpliedEndThorough)) return;
    pop();
  }
}

void TreeBuilder::closePElement() {
  generateImpliedEndTags(TagId::P);
  popUntilName(TagId::P);
}

// Reset the insertion mode appropriately.
void TreeBuilder::resetInsertionMode() {
  int32_t r = topBound(Bound::Reset);
  if (r < 0) {
    mode_ = Mode::InBody;
    return;
  }
  bool last = r == 0;
  const ElementRec* node = stack_[r].el;
  switch (tagOf(node)) {
    case TagId::Select: {
      if (!last) {
        // The nearest "table" or "template" below the select decides.
        int32_t table = lastHtml(TagId::Table);
        while (table >= r) table = stack_[table].prevHtml;
        int32_t tmpl = lastHtml(TagId::Template);
        while (tmpl >= r) tmpl = stack_[tmpl].prevHtml;
        if (table >= 0 && table > tmpl) {
          mode_ = Mode::InSelectInTable;
          return;
        }
      }
      mode_ = Mode::InSelect;
      return;
    }
    case TagId::Td:
    case TagId::Th:
      mode_ = last ? Mode::InBody : Mode::InCell;
      return;
    case TagId::Tr: mode_ = Mode::InRow; return;
    case TagId::Tbody:
    case TagId::Thead:
    case TagId::Tfoot: mode_ = Mode::InTableBody; return;
    case TagId::Caption: mode_ = Mode::InCaption; return;
    case TagId::Colgroup: mode_ = Mode::InColumnGroup; return;
    case TagId::Table: mode_ = Mode::InTable; return;
    case TagId::Template: mode_ = templateModes_.empty() ? Mode::InBody : templateModes_.back(); return;
    case TagId::Head: mode_ = last ? Mode::InBody : Mode::InHead; return;
    case TagId::Body: mode_ = Mode::InBody; return;
    case TagId::Frameset: mode_ = Mode::InFrameset; return;
    case TagId::Html: mode_ = head_ ? Mode::AfterHead : Mode::BeforeHead; return;
    default: mode_ = Mode::InBody; return;
  }
}

// ---------------------------------------------------------------------------
// The list of active formatting elements

// A hash of what makes two formatting elements equal for Noah's Ark: name,
// namespace and the attributes in any order.
uint64_t TreeBuilder::identity(const ElementRec* el) {
  std::hash<std::string_view> h;
  uint64_t sum = (static_cast<uint64_t>(el->name) << 2) ^ static_cast<uint64_t>(el->node.ns());
  for (const NodeAttr& a : el->node.attributes()) {
    uint64_t x = h(a.key()) * 0x9E3779B97F4A7C15ull ^ h(a.value()) * 0xC2B2AE3D27D4EB4Full ^ h(a.ns());
    x ^= x >> 29;
    sum += x * 0xBF58476D1CE4E5B9ull;
  }
  return sum;
}

// Adds `delta` to the count of `el`'s identity in the stretch of the list
// that holds position `pos`.
void TreeBuilder::countFormatting(size_t pos, const ElementRec* el, int delta) {
  size_t seg = static_cast<size_t>(std::upper_bound(markerPos_.begin(), markerPos_.end(), pos) - markerPos_.begin());
  auto& m = noah_[seg];
  uint64_t id = identity(el);
  if (delta > 0) {
    m[id] += static_cast<uint32_t>(delta);
    return;
  }
  auto it = m.find(id);
  if (it == m.end()) return;
  if (it->second <= static_cast<uint32_t>(-delta)) m.erase(it); else it->second -= static_cast<uint32_t>(-delta);
}

void TreeBuilder::pushMarker() {
  markerPos_.push_back(fmt_.size());
  fmt_.push_back(nullptr);
  noah_.emplace_back();
}

void TreeBuilder::pushFormatting(ElementRec* el) {
  // Noah's Ark: at most three equal elements after the last marker. The
  // counts tell when there may be three; the scan back decides exactly.
  uint64_t id = identity(el);
  auto& counts = noah_.back();
  auto it = counts.find(id);
  if (it != counts.end() && it->second >= 3) {
    int found = 0;
    for (size_t i = fmt_.size(); i-- > 0;) {
      ElementRec* e = fmt_[i];
      if (!e) break;
      if (e->name == el->name && e->node.ns() == el->node.ns() && sameAttributes(e->node.attributes(), el->node.attributes())) {
        if (++found == 3) {
          e->inFormatting = false;
          fmt_.erase(fmt_.begin() + static_cast<std::ptrdiff_t>(i));
          if (--it->second == 0) counts.erase(it);
          break;
        }
      }
    }
  }
  fmt_.push_back(el);
  el->inFormatting = true;
  ++noah_.back()[id];
}

void TreeBuilder::clearFormattingToMarker() {
  while (!fmt_.empty()) {
    ElementRec* e = fmt_.back();
    fmt_.pop_back();
    if (!e) {
      markerPos_.pop_back();
      noah_.pop_back();
      return;
    }
    e->inFormatting = false;
  }
  noah_.back().clear();
}

void TreeBuilder::removeFromFormatting(ElementRec* el) {
  if (!el->inFormatting) return;
  for (size_t i = fmt_.size(); i-- > 0;) {
    if (fmt_[i] == el) {
      countFormatting(i, el, -1);
      fmt_.erase(fmt_.begin() + static_cast<std::ptrdiff_t>(i));
      for (size_t& m : markerPos_) {
        if (m > i) --m;
      }
      break;
    }
  }
  el->inFormatting = false;
}

ElementRec* TreeBuilder::formattingAfterMarker(uint32_t name) const {
  for (size_t i = fmt_.size(); i-- > 0;) {
    ElementRec* e = fmt_[i];
    if (!e) return nullptr;
    if (e->name == name) return e;
  }
  return nullptr;
}

// Reconstruct the active formatting elements.
void TreeBuilder::reconstructFormatting() {
  if (fmt_.empty()) return;
  ElementRec* last = fmt_.back();
  if (!last || last->stackPos >= 0) return;
  size_t i = fmt_.size() - 1;
  while (i > 0) {
    ElementRec* e = fmt_[i - 1];
    if (!e || e->stackPos >= 0) break;
    --i;
  }
  for (; i < fmt_.size(); ++i) {
    ElementRec* old = fmt_[i];
    Tok t;
    t.kind = TokenKind::StartTag;
    t.data = old->node.data();
    t.attrs = old->node.attributes();
    t.name = old->name;
    ElementRec* el = insertElement(t, Ns::Html, old->node.data());
    old->inFormatting = false;
    el->inFormatting = true;
    fmt_[i] = el;
  }
}

bool TreeBuilder::invariantsHold() const {
  std::vector<int32_t> html(lastHtml_.size(), -1), any(lastAny_.size(), -1);
  int32_t foreign = 0;
  for (int32_t i = 0; i <= top(); ++i) {
    const OpenEntry& e = stack_[i];
    if (e.el->stackPos != i) return false;
    if (e.prevAny != any[e.el->name]) return false;
    any[e.el->name] = i;
    if (e.el->node.ns() == Ns::Html) {
      if (e.prevHtml != html[e.el->name]) return false;
      html[e.el->name] = i;
    } else {
      ++foreign;
    }
    for (int b = 0; b < kBoundCount; ++b) {
      int32_t want = -1;
      for (int32_t j = i; j >= 0; --j) {
        if (isBoundary(static_cast<Bound>(b), stack_[j].el)) {
          want = j;
          break;
        }
      }
      if (e.bound[b] != want) return false;
    }
  }
  if (html != lastHtml_ || any != lastAny_ || foreign != foreignOpen_) return false;
  std::vector<size_t> markers;
  std::vector<std::unordered_map<uint64_t, uint32_t>> counts(1);
  for (size_t i = 0; i < fmt_.size(); ++i) {
    if (!fmt_[i]) {
      markers.push_back(i);
      counts.emplace_back();
      continue;
    }
    if (!fmt_[i]->inFormatting) return false;
    ++counts.back()[identity(fmt_[i])];
  }
  return markers == markerPos_ && counts == noah_;
}

// ---------------------------------------------------------------------------
// Integration points and text helpers

bool TreeBuilder::isMathTextIntegrationPoint(const ElementRec* el) {
  if (el->node.ns() != Ns::Math) return false;
  TagId t = tagOf(el);
  return t == TagId::Mi || t == TagId::Mo || t == TagId::Mn || t == TagId::Ms || t == TagId::Mtext;
}

bool TreeBuilder::isHtmlIntegrationPoint(const ElementRec* el) {
  TagId t = tagOf(el);
  if (el->node.ns() == Ns::Svg) return t == TagId::Foreignobject || t == TagId::Desc || t == TagId::Title;
  if (el->node.ns() == Ns::Math && t == TagId::AnnotationXml) {
    const NodeAttr* enc = findAttr(el->node.attributes(), "encoding");
    return enc && (equalsIgnoringAsciiCase(enc->value(), "text/html") ||
                   equalsIgnoringAsciiCase(enc->value(), "application/xhtml+xml"));
  }
  return false;
}

std::string_view TreeBuilder::withoutNul(std::string_view text) {
  size_t first = text.find('\0');
  if (first == std::string_view::npos) return text;
  char* buf = doc_.arena.makeArray<char>(text.size());
  size_t n = 0;
  for (char c : text) {
    if (c != '\0') buf[n++] = c;
  }
  return {buf, n};
}

std::string_view TreeBuilder::nulToReplacement(std::string_view text) {
  size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
  if (count == 0) return text;
  char* buf = doc_.arena.makeArray<char>(text.size() + 2 * count);
  size_t n = 0;
  for (char c : text) {
    if (c == '\0') {
      buf[n++] = '\xEF';
      buf[n++] = '\xBF';
      buf[n++] = '\xBD';
    } else {
      buf[n++] = c;
    }
  }
  return {buf, n};
}

// A newline at the start of the first text of a "pre", "listing" or
// "textarea" element is dropped (a CR first, then a LF).
std::string_view TreeBuilder::dropLeadingNewline(std::string_view text, const Place& place, TagId a, TagId b) {
  DocNode* p = place.parent;
  if (p->kind() != NodeKind::Element || p->firstChild()) return text;
  const ElementRec* el = rec(p);
  if (!isHtml(el, a) && !isHtml(el, b)) return text;
  if (!text.empty() && text[0] == '\r') text.remove_prefix(1);
  if (!text.empty() && text[0] == '\n') text.remove_prefix(1);
  return text;
}

}  // namespace document
