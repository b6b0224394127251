/*
 * Builds a document tree from HTML text by the tree construction rules of the HTML standard. The
 * main loop pulls a token, gives its name a number and hands it to the foreign-content rules or
 * the current insertion mode, repeating while a step asks for reprocessing. Those rules share the
 * stack of open elements and the list of active formatting elements. Stack entries carry
 * precomputed links, so scope questions become index comparisons, but a change in mid-stack must
 * unlink from the top down and relink upwards. The formatting list is split into stretches by
 * markers, whose counts must change together with the list.
 */
#include "document/tree_builder.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace document {

namespace {

// Both parts are needed: name numbers are shared between namespaces, so an SVG "title" has the
// same number as the HTML one.
bool isHtml(const ElementRec* el, TagId tag) {
  return el->ns() == Ns::Html && el->name() == static_cast<uint32_t>(tag);
}

// The SVG elements that are HTML integration points.
bool isSvgIntegrationTag(TagId t) { return t == TagId::Foreignobject || t == TagId::Desc || t == TagId::Title; }

// The MathML elements that are text integration points.
bool isMathTextTag(TagId t) {
  return t == TagId::Mi || t == TagId::Mo || t == TagId::Mn || t == TagId::Ms || t == TagId::Mtext;
}

// The SVG and MathML elements that end scope searches and count as special.
bool isForeignScopeElement(Ns ns, TagId t) {
  switch (ns) {
    case Ns::Html: return false;
    case Ns::Svg: return isSvgIntegrationTag(t);
    case Ns::Math: return isMathTextTag(t) || t == TagId::AnnotationXml;
  }
  return false;
}

bool sameAttr(const NodeAttr& a, const NodeAttr& b) {
  return a.ns() == b.ns() && a.key() == b.key() && a.value() == b.value();
}

// Whether two attribute lists hold the same attributes, in any order.
bool sameAttributes(std::span<const NodeAttr> a, std::span<const NodeAttr> b) {
  // With equal sizes, finding every entry of `a` in `b` is enough, provided that no attribute
  // occurs twice within a list.
  if (a.size() != b.size()) return false;
  // Short lists are compared pairwise, at most 16 * 16 = 256 comparisons and no allocation. Longer
  // ones are copied and sorted, which avoids quadratic work on a tag with thousands of attributes.
  if (a.size() <= 16) {
    for (const NodeAttr& x : a) {
      bool found = false;
      for (const NodeAttr& y : b) {
        if (sameAttr(x, y)) {
          found = true;
          break;
        }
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

// Compares the key alone, not the namespace, and returns the first match. The pointer goes into
// the caller's span, so it lasts no longer than that storage; null means there is no such key.
const NodeAttr* findAttr(std::span<const NodeAttr> attrs, std::string_view key) {
  for (const NodeAttr& a : attrs) {
    if (a.key() == key) return &a;
  }
  return nullptr;
}

TreeBuilder::TreeBuilder(std::string_view text, Document& doc)
    : doc_(doc), builder_(doc.arena), tokens_(text, doc.arena) {
  // Real pages take a little more memory for their nodes than their size.
  doc_.arena.expectObjects(text.size());
  // Strings are copied only where the text changes them (line endings,
  // references, capitals in names): a fraction of the text.
  doc_.arena.expectBytes(text.size() / 8);
  doc_.root = builder_.createNode(NodeKind::Document, {});
  // Both tables are indexed by name number and hold the stack index of the topmost open element
  // with that name, -1 for none. They start with the known tags and grow in internName().
  lastHtml_.assign(kTagCount, -1);
  lastAny_.assign(kTagCount, -1);
  // Whether an HTML element ends a scope depends on its tag alone, so the answers are worked out
  // once, one bit per Bound kind, and linkEntry() need not evaluate the rules for each push.
  for (uint32_t t = 0; t < kTagCount; ++t) {
    uint32_t mask = 0;
    for (int b = 0; b < kBoundCount; ++b) {
      mask |= isBoundary(static_cast<Bound>(b), Ns::Html, static_cast<TagId>(t)) ? 1u << b : 0;
    }
    htmlBoundaryMask_[t] = static_cast<uint16_t>(mask);
  }
}

void TreeBuilder::run() { run(nullptr, nullptr); }

// Returns false only when `stop` was seen set; reaching the end of the input or a step that asks
// to stop gives true. `consumed` is refreshed only at the periodic looks, so after the return it
// may lag behind the real position.
bool TreeBuilder::run(std::atomic<size_t>* consumed, const std::atomic<bool>* stop) {
  // Tokens between two looks at the watchers.
  constexpr unsigned kWatchEvery = 512;
  const bool watched = consumed != nullptr || stop != nullptr;
  unsigned untilWatch = kWatchEvery;
  Tok tok;
  for (;;) {
    // The countdown is lowered before the test, so the first look comes before the 512th token is
    // read, and later ones every 512 tokens. Without watchers the counter is not touched.
    if (watched && --untilWatch == 0) {
      untilWatch = kWatchEvery;
      if (consumed != nullptr) consumed->store(tokens_.position(), std::memory_order_relaxed);
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    }
    ElementRec* cur = current();
    tokens_.setCdataAllowed(cur && cur->ns() != Ns::Html);
    tokens_.next(tok);
    const bool tag = tok.kind == TokenKind::StartTag || tok.kind == TokenKind::EndTag;
    // Non-tags get 0, known tags their TagId, and other names a number from kTagCount up. This
    // must precede process(), since the stack and formatting lookups compare these numbers instead
    // of strings.
    tok.name = !tag ? 0 : tok.id != TagId::Unknown ? static_cast<uint32_t>(tok.id) : internName(tok.data);
    // Read before process(), which takes the token by mutable reference and may change it.
    const bool last = tok.kind == TokenKind::EndOfInput;
    process(tok);
    if (checkInvariants_ && !invariantsHold()) ++invariantFailures_;
    if (stopped_ || last) return true;
  }
}

void TreeBuilder::process(Tok& tok) {
  for (;;) {
    // Decided anew on each round, because the step that asked for reprocessing may have popped the
    // foreign element or changed mode_. The test on current_ spares plain HTML content the full
    // check.
    const bool foreign = current_ != nullptr && current_->ns() != Ns::Html && useForeignRules(tok);
    Step s = foreign ? foreignContent(tok) : runMode(mode_, tok);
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
  if (!c || c->ns() == Ns::Html) return false;
  if (tok.kind == TokenKind::EndOfInput) return false;
  bool start = tok.kind == TokenKind::StartTag;
  // Inside "mi", for example, a "b" start tag and text go to the insertion mode, while a "mglyph"
  // start tag and end tags stay with the foreign rules.
  if (isMathTextIntegrationPoint(c)) {
    if (start && tok.tag() != TagId::Mglyph && tok.tag() != TagId::Malignmark) return false;
    if (tok.kind == TokenKind::Text) return false;
  }
  // An "svg" start tag directly in "annotation-xml" leaves the MathML rules whatever the
  // "encoding" attribute says; the integration point test below covers other start tags only for
  // certain encodings.
  if (c->ns() == Ns::Math && tagOf(c) == TagId::AnnotationXml && start && tok.tag() == TagId::Svg) return false;
  if (isHtmlIntegrationPoint(c) && (start || tok.kind == TokenKind::Text)) return false;
  return true;
}

// The mode is a parameter rather than read from mode_, so the rules of one mode can be applied
// without switching to it.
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
  // The number is computed before the insertion: the first unknown name gets kTagCount + 0, the
  // next kTagCount + 1. Nothing is removed here, so a number stays valid as an index.
  auto [it, added] = names_.try_emplace(name, static_cast<uint32_t>(kTagCount + names_.size()));
  if (added) {
    // The three tables must grow in step with names_: the first two are indexed by the number
    // itself, storedNames_ by the number minus kTagCount.
    lastHtml_.push_back(-1);
    lastAny_.push_back(-1);
    storedNames_.push_back(nullptr);
  }
  return it->second;
}

// ---------------------------------------------------------------------------
// Creating and inserting nodes

ElementRec* TreeBuilder::createElement(const Tok& tok, Ns ns, const std::string_view* adjusted) {
  // A name is kept once and shared by every element that has it: a known
  // tag name is the table's, any other name (an SVG name with its capitals
  // among them) is interned with the number of the token's name.
  const NodeName* name = nullptr;
  TagId tag = TagId::Unknown;
  if (adjusted != nullptr) {
    // The key is the address, not the text, so `adjusted` must point to a string that stays in
    // place and always stands for the same name. The stored name has the adjusted spelling but the
    // token's number, which keeps lookups by number working for tags spelled differently.
    const InternedName*& stored = adjustedNames_[adjusted];
    if (stored == nullptr) stored = internedName(*adjusted, tok.name);
    name = stored;
    tag = tagIdOf(*adjusted);
  } else if (tok.name < kTagCount) {
    tag = tok.tag();
  } else {
    // The name is stored for the first element that has it and reused afterwards. `tag` stays
    // Unknown, so such elements are told apart by number.
    const InternedName*& stored = storedNames_[tok.name - kTagCount];
    if (stored == nullptr) stored = internedName(tok.data, tok.name);
    name = stored;
  }
  ElementRec* el = doc_.arena.make<ElementRec>();
  builder_.initElement(el, name, tag, ns, tok.attrs);
  return el;
}

const InternedName* TreeBuilder::internedName(std::string_view text, uint32_t number) {
  return doc_.arena.make<InternedName>(NodeName{text}, number);
}

// The appropriate place for inserting a node, with foster parenting.
TreeBuilder::Place TreeBuilder::appropriatePlace(DocNode* overrideTarget) const {
  // Without an override the target is the current node, so the stack must not be empty: callers
  // here read the kind of the returned parent.
  DocNode* target = overrideTarget ? overrideTarget : current();
  // Foster parenting moves a node only if it would land directly in a table, a table section or a
  // row. For a "td" or "div" as target, the flag has no effect.
  if (fosterParenting_ && target->kind() == NodeKind::Element) {
    const ElementRec* t = rec(target);
    TagId id = tagOf(t);
    if (t->ns() == Ns::Html && (id == TagId::Table || id == TagId::Tbody || id == TagId::Tfoot ||
                                id == TagId::Thead || id == TagId::Tr)) {
      int32_t lastTemplate = lastHtml(TagId::Template);
      int32_t lastTable = lastHtml(TagId::Table);
      // A template opened after the last table takes the node itself. With the table at index 3
      // and the template at 5, the result is the template with no sibling to insert before.
      if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
        return {stack_[lastTemplate].el, nullptr};
      }
      // With neither a table nor a template open, the bottom element of the stack takes the node.
      if (lastTable < 0) return {stack_[0].el, nullptr};
      DocNode* table = stack_[lastTable].el;
      // Normally the node goes right before the table, as its sibling. If the table is no longer
      // attached to a parent, the element below it on the stack takes the node; this needs the
      // table not to be the bottom entry.
      if (table->parent()) return {table->parent(), table};
      return {stack_[lastTable - 1].el, nullptr};
    }
  }
  return {target, nullptr};
}

// A new element with the name, namespace and attributes of `el`, as the
// adoption agency algorithm and the reconstruction of the active formatting
// elements make them. The attribute list is shared: no one changes it.
ElementRec* TreeBuilder::cloneElement(const ElementRec* el) {
  ElementRec* clone = doc_.arena.make<ElementRec>();
  builder_.initElement(clone, el->sharedName(), el->tag(), el->ns(), el->attributes());
  return clone;
}

ElementRec* TreeBuilder::insertElement(const Tok& tok, Ns ns, const std::string_view* adjusted) {
  return insertElement(createElement(tok, ns, adjusted));
}

ElementRec* TreeBuilder::insertElement(ElementRec* el) {
  Place place = appropriatePlace();
  // A document holds one element child. A further one is not linked into the tree but is still
  // pushed, so the stack follows the tags as usual.
  bool documentFull = false;
  if (place.parent->kind() == NodeKind::Document) {
    for (DocNode* c = place.parent->firstChild(); c; c = c->nextSibling()) {
      if (c->kind() == NodeKind::Element) documentFull = true;
    }
  }
  if (!documentFull) builder_.insertBefore(place.parent, el, place.before);
  push(el);
  return el;
}

// Splits the leading whitespace off the token and inserts it. True means that nothing is left and
// the token is finished; otherwise `tok.data` starts at the first other character, and the caller
// must handle the rest.
bool TreeBuilder::insertLeadingSpace(Tok& tok) {
  size_t n = leadingSpace(tok.data);
  insertText(tok.data.substr(0, n));
  tok.data.remove_prefix(n);
  return tok.data.empty();
}

void TreeBuilder::insertText(std::string_view text) {
  if (text.empty()) return;
  Place place = appropriatePlace();
  // A document node has no text children, so text aimed at it is dropped.
  if (place.parent->kind() == NodeKind::Document) return;
  builder_.insertText(place.parent, place.before, text);
}

// A given parent gets the comment as its last child, with foster parenting bypassed; null selects
// the usual place.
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
  // Saved before mode_ is overwritten, so that the mode can be resumed after the element's text.
  originalMode_ = mode_;
  mode_ = Mode::Text;
}

// ---------------------------------------------------------------------------
// The stack of open elements

bool TreeBuilder::isBoundary(Bound b, const ElementRec* el) { return isBoundary(b, el->ns(), tagOf(el)); }

// Tells whether an element of this kind ends a search of kind `b`. The flag table describes HTML
// tags, so foreign elements get no flags and are judged by isForeignScopeElement(): an SVG "desc"
// ends the default scope, an SVG "g" does not.
bool TreeBuilder::isBoundary(Bound b, Ns ns, TagId t) {
  bool html = ns == Ns::Html;
  TagFlags f = html ? kTagFlags[static_cast<uint32_t>(t)] : 0;
  bool defaultScope = html ? (f & kDefaultScope) != 0 : isForeignScopeElement(ns, t);
  switch (b) {
    case Bound::Default: return defaultScope;
    case Bound::ListItem: return defaultScope || (f & kListScope) != 0;
    case Bound::Button: return defaultScope || (f & kButtonScope) != 0;
    case Bound::Table: return (f & kTableScope) != 0;
    // This scope is defined the other way round: everything ends it except HTML "optgroup" and
    // "option".
    case Bound::Select: return !(html && (t == TagId::Optgroup || t == TagId::Option));
    case Bound::Special: return html ? (f & kSpecial) != 0 : isForeignScopeElement(ns, t);
    // Like Special, but the search passes through "address", "div" and "p", as the rules for list
    // items require.
    case Bound::SpecialLi:
      return (html ? (f & kSpecial) != 0 : isForeignScopeElement(ns, t)) &&
             !(html && (t == TagId::Address || t == TagId::Div || t == TagId::P));
    case Bound::Html: return html;
    case Bound::Reset:
      if (!html) return false;
      switch (t) {
        // clang-format off
        case TagId::Select: case TagId::Td: case TagId::Th: case TagId::Tr: case TagId::Tbody:
        case TagId::Thead: case TagId::Tfoot: case TagId::Caption: case TagId::Colgroup:
        case TagId::Table: case TagId::Template: case TagId::Head: case TagId::Body:
        case TagId::Frameset: case TagId::Html:
          // clang-format on
          return true;
        default: return false;
      }
  }
  return false;
}

// The Bound kinds that `el` ends, one bit each; table-driven for HTML
// elements.
uint32_t TreeBuilder::boundaryMask(const ElementRec* el) const {
  uint32_t name = el->name();
  // Interned names lie beyond the table, so they share the mask of tag number 0.
  if (el->ns() == Ns::Html) return name < kTagCount ? htmlBoundaryMask_[name] : htmlBoundaryMask_[0];
  uint32_t mask = 0;
  for (int b = 0; b < kBoundCount; ++b) mask |= isBoundary(static_cast<Bound>(b), el) ? 1u << b : 0;
  return mask;
}

// Fills in the links of stack entry `e`, at index `i`, from the entries
// below it.
void TreeBuilder::linkEntry(int32_t i, OpenEntry& e) {
  static constexpr int32_t kNone[kBoundCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  ElementRec* el = e.el;
  // bound[b] is the index of the nearest entry, at or below this one, that ends scope kind `b`.
  // Copying the array from the entry below and overwriting only the kinds this element ends gives
  // that without a search, but it needs the entry below to be linked already.
  std::memcpy(e.bound, i > 0 ? stack_[i - 1].bound : kNone, sizeof e.bound);
  // Visits the set bits from the lowest up: a mask of binary 101 sets bound[0] and bound[2], then
  // becomes 0.
  for (uint32_t mask = boundaryMask(el); mask != 0; mask &= mask - 1) e.bound[__builtin_ctz(mask)] = i;
  // Entries with the same name form a chain: the table holds the topmost index, and each entry
  // remembers the one before it, which unwindTo() puts back.
  e.prevAny = lastAny_[el->name()];
  lastAny_[el->name()] = i;
  if (el->ns() == Ns::Html) {
    e.prevHtml = lastHtml_[el->name()];
    lastHtml_[el->name()] = i;
  } else {
    // Foreign elements are kept out of the HTML chain, so lastHtml_ never yields an SVG element
    // that shares an HTML name.
    e.prevHtml = -1;
    ++foreignOpen_;
  }
  el->setStackPos(i);
}

// Fills in the links of the entries from `pos` to the top, and takes the
// top as the current node.
void TreeBuilder::rewindFrom(int32_t pos) {
  // Must run upwards, because each entry copies its bounds from the one below it.
  for (int32_t i = pos; i <= top(); ++i) linkEntry(i, stack_[i]);
  current_ = stack_.empty() ? nullptr : stack_.back().el;
}

// Undoes the links of the entries from the top down to `pos`, leaving them
// in place.
void TreeBuilder::unwindTo(int32_t pos) {
  // Must run downwards. With two "b" entries at 2 and 5, undoing 5 restores 2 as the last one,
  // then undoing 2 restores what came before. The opposite order would leave a stale index.
  // current_ is not updated here, so callers have to do it.
  for (int32_t i = top(); i >= pos; --i) {
    OpenEntry& e = stack_[i];
    ElementRec* el = e.el;
    lastAny_[el->name()] = e.prevAny;
    if (el->ns() == Ns::Html) lastHtml_[el->name()] = e.prevHtml;
    else --foreignOpen_;
    el->setStackPos(-1);
  }
}

void TreeBuilder::push(ElementRec* el) {
  // Taken before grow(), which adds the slot and so changes the size.
  const auto i = static_cast<int32_t>(stack_.size());
  OpenEntry& e = stack_.grow();
  e.el = el;
  linkEntry(i, e);
  current_ = el;
}

void TreeBuilder::pop() {
  if (stack_.empty()) return;
  unwindTo(top());
  stack_.pop_back();
  current_ = stack_.empty() ? nullptr : stack_.back().el;
}

// Pops the named element too. If no HTML element with this tag is open, the whole stack is
// emptied, so callers have to make sure that one is.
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

// Indices above `pos` shift by one, so their links cannot be patched in place: they are undone
// while the old indices still hold and rebuilt afterwards. The cost grows with the number of
// entries above `pos`.
void TreeBuilder::removeFromStack(int32_t pos) {
  unwindTo(pos);
  stack_.erase(static_cast<size_t>(pos));
  rewindFrom(pos);
}

void TreeBuilder::insertIntoStack(int32_t pos, ElementRec* el) {
  unwindTo(pos);
  // The new entry carries only its element; rewindFrom() fills in its links along with those of
  // the entries it moved up.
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

// Looking at the topmost element of that name is enough: if a boundary lies above it, the same
// boundary hides the deeper ones. With "p" at 2 and a boundary at 3 the answer is no; an element
// that is itself the boundary counts as in scope.
bool TreeBuilder::nameInScope(uint32_t name, Bound b) const {
  int32_t i = lastHtml(name);
  return i >= 0 && i >= topBound(b);
}

bool TreeBuilder::inScope(TagId tag, Bound b) const { return nameInScope(static_cast<uint32_t>(tag), b); }

// Asks about this very element rather than its name. A position of -1 means that it is not open.
bool TreeBuilder::elementInScope(const ElementRec* el, Bound b) const {
  return el->stackPos() >= 0 && el->stackPos() >= topBound(b);
}

// An element named `except` stops the popping and stays open, and so does a foreign element or a
// tag without the implied-end flag.
void TreeBuilder::generateImpliedEndTags(TagId except) {
  for (;;) {
    const ElementRec* c = current();
    if (!c || c->ns() != Ns::Html) return;
    TagId t = tagOf(c);
    if (t == except || !hasTagFlags(t, kImpliedEnd)) return;
    pop();
  }
}

void TreeBuilder::generateImpliedEndTagsThoroughly() {
  for (;;) {
    const ElementRec* c = current();
    if (!c || c->ns() != Ns::Html || !hasTagFlags(tagOf(c), kImpliedEndThorough)) return;
    pop();
  }
}

// An HTML "p" must be open, usually established by a scope check; otherwise popUntilName() would
// empty the stack.
void TreeBuilder::closePElement() {
  generateImpliedEndTags(TagId::P);
  popUntilName(TagId::P);
}

// Reset the insertion mode appropriately.
void TreeBuilder::resetInsertionMode() {
  // The nearest element that decides the mode is read from the links, so no walk down the stack is
  // needed. -1 means that no such element is open.
  int32_t r = topBound(Bound::Reset);
  if (r < 0) {
    mode_ = Mode::InBody;
    return;
  }
  // At the bottom of the stack some elements choose differently: a "td" at index 0 gives InBody,
  // one higher up InCell.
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
        // With a table at 2, a template at 4 and the select at 6, the template is nearer and the
        // mode is InSelect. Without the template `tmpl` is -1 and the table wins.
        if (table >= 0 && table > tmpl) {
          mode_ = Mode::InSelectInTable;
          return;
        }
      }
      mode_ = Mode::InSelect;
      return;
    }
    case TagId::Td:
    case TagId::Th: mode_ = last ? Mode::InBody : Mode::InCell; return;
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

namespace {

// A 64-bit hash of `s`, eight bytes at a time.
uint64_t hashBytes(std::string_view s, uint64_t h) {
  // The length is mixed in because the tail is padded with zeros: otherwise "a" and "a" followed
  // by a NUL byte would hash alike.
  h ^= s.size() * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    // memcpy allows reading from unaligned addresses. The word depends on the machine's byte
    // order, so hashes must not be stored or exchanged between machines.
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t w = 0;
  // Packs the last 0 to 7 bytes with the first one lowest: "ab" gives 0x6261. The cast to unsigned
  // char keeps bytes above 0x7F from being sign-extended over the others.
  for (size_t k = 0; i < s.size(); ++i, k += 8) w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << k;
  h = (h ^ w) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

}  // namespace

// A hash of what makes two formatting elements equal for Noah's Ark: name,
// namespace and the attributes in any order.
uint64_t TreeBuilder::identity(const ElementRec* el) {
  uint64_t sum = (static_cast<uint64_t>(el->name()) << 2) ^ static_cast<uint64_t>(el->ns());
  for (const NodeAttr& a : el->attributes()) {
    uint64_t x = hashBytes(a.value(), hashBytes(a.key(), hashBytes(a.ns(), 0)));
    // Addition makes the order of attributes irrelevant, while the nested hashing keeps namespace,
    // key and value in their roles. Different elements can still collide, so an equal result is
    // only a hint.
    sum += x * 0xBF58476D1CE4E5B9ull;
  }
  return sum;
}

// Maps the formatting tags to slots 0 to 13 of the per-stretch counts, and to a bit in `exact`.
// Other names give kFormattingNames, which is no valid slot, so such elements must not enter the
// list.
uint32_t formattingIndex(uint32_t name) {
  switch (tagOfName(name)) {
    case TagId::A: return 0;
    case TagId::B: return 1;
    case TagId::Big: return 2;
    case TagId::Code: return 3;
    case TagId::Em: return 4;
    case TagId::Font: return 5;
    case TagId::I: return 6;
    case TagId::Nobr: return 7;
    case TagId::S: return 8;
    case TagId::Small: return 9;
    case TagId::Strike: return 10;
    case TagId::Strong: return 11;
    case TagId::Tt: return 12;
    case TagId::U: return 13;
    default: return kFormattingNames;
  }
}

// Stretch 0 lies before the first marker and stretch n follows the nth, so noah_ has one entry
// more than markerPos_. The index is the number of markers at or before `pos`: with markers at 2
// and 5, position 3 gives 1 and position 6 gives 2.
TreeBuilder::Stretch& TreeBuilder::stretchOf(size_t pos) {
  return noah_[static_cast<size_t>(std::upper_bound(markerPos_.begin(), markerPos_.end(), pos) -
                                   markerPos_.begin())];
}

// Adds an entry to the counts of its stretch or takes it out, with `delta` 1 or -1. The entry must
// be in the list at `pos` and markerPos_ must match the list, so call this after an insertion but
// before an erasure.
void TreeBuilder::countFormatting(size_t pos, int delta) {
  FmtEntry& f = fmt_[pos];
  Stretch& s = stretchOf(pos);
  uint32_t k = formattingIndex(f.el->name());
  s.named[k] = static_cast<uint32_t>(static_cast<int64_t>(s.named[k]) + delta);
  // Until a name is marked exact only its total is kept, which spares the common case the hashing
  // of attributes.
  if (!((s.exact >> k) & 1)) return;
  if (delta > 0) {
    f.id = identity(f.el);
    ++s.counts[f.id];
    return;
  }
  auto it = s.counts.find(f.id);
  // Zero counts are erased, which also lets invariantsHold() compare the maps directly.
  if (it != s.counts.end() && --it->second == 0) s.counts.erase(it);
}

void TreeBuilder::pushMarker() {
  // The marker's position is the list size before it is added. A null element is what identifies a
  // marker, so code that walks the list must test for it.
  markerPos_.push_back(fmt_.size());
  fmt_.push_back({nullptr, 0});
  noah_.emplace_back();
}

void TreeBuilder::pushFormatting(ElementRec* el) {
  // Noah's Ark: at most three equal elements after the last marker. The
  // counts tell when there may be three; the scan back decides exactly.
  Stretch& stretch = noah_.back();
  // There are no markers from here to the end, so the loops below may use `el` without a null
  // test.
  const size_t first = markerPos_.empty() ? 0 : markerPos_.back() + 1;
  const uint32_t k = formattingIndex(el->name());
  const uint32_t bit = 1u << k;
  if (!(stretch.exact & bit) && stretch.named[k] >= 3) {
    // The fourth entry of a name: from now on its entries in this stretch
    // carry their identities.
    stretch.exact |= bit;
    for (size_t i = first; i < fmt_.size(); ++i) {
      if (fmt_[i].el->name() != el->name()) continue;
      fmt_[i].id = identity(fmt_[i].el);
      ++stretch.counts[fmt_[i].id];
    }
  }
  if (stretch.exact & bit) {
    uint64_t id = identity(el);
    auto it = stretch.counts.find(id);
    if (it != stretch.counts.end() && it->second >= 3) {
      // Equal hashes may come from different elements, hence the full comparison. Scanning from
      // the end, the third match is the earliest of three: with equal entries at 4, 6 and 9, entry
      // 4 goes and the new one is appended.
      int found = 0;
      for (size_t i = fmt_.size(); i-- > first;) {
        ElementRec* e = fmt_[i].el;
        if (e->name() == el->name() && e->ns() == el->ns() && sameAttributes(e->attributes(), el->attributes())) {
          if (++found == 3) {
            // Uncounted first, because the count is found through the entry at this position. No
            // marker position needs adjusting after the erasure, since the last marker lies before
            // `first`.
            countFormatting(i, -1);
            e->setInFormatting(false);
            fmt_.erase(fmt_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
      }
    }
  }
  fmt_.push_back({el, 0});
  el->setInFormatting(true);
  countFormatting(fmt_.size() - 1, 1);
}

void TreeBuilder::clearFormattingToMarker() {
  while (!fmt_.empty()) {
    ElementRec* e = fmt_.back().el;
    fmt_.pop_back();
    if (!e) {
      markerPos_.pop_back();
      noah_.pop_back();
      return;
    }
    e->setInFormatting(false);
  }
  // Reached when there was no marker: the list is now empty, and the one remaining stretch starts
  // again without counts or exact names.
  noah_.back() = Stretch{};
}

void TreeBuilder::removeFromFormatting(ElementRec* el) {
  if (!el->inFormatting()) return;
  size_t i = formattingPos(el);
  if (i < fmt_.size()) {
    countFormatting(i, -1);
    fmt_.erase(fmt_.begin() + static_cast<std::ptrdiff_t>(i));
    // Markers behind the erased entry move down by one: removing entry 2 turns a marker at 5 into
    // 4.
    for (size_t& m : markerPos_) {
      if (m > i) --m;
    }
  }
  el->setInFormatting(false);
}

void TreeBuilder::insertFormatting(size_t pos, ElementRec* el) {
  fmt_.insert(fmt_.begin() + static_cast<std::ptrdiff_t>(pos), {el, 0});
  for (size_t& m : markerPos_) {
    // Inserting at a marker's own position puts the element before it, in the earlier stretch. The
    // shift must precede countFormatting(), which uses the marker positions to find the stretch.
    if (m >= pos) ++m;
  }
  countFormatting(pos, 1);
  el->setInFormatting(true);
}

void TreeBuilder::replaceFormatting(size_t pos, ElementRec* el) {
  // A copy has the identity of the element it copies.
  fmt_[pos].el->setInFormatting(false);
  // The stored identity and the counts are left as they are, so `el` must have the same name,
  // namespace and attributes as the element it replaces.
  fmt_[pos].el = el;
  el->setInFormatting(true);
}

// Returns the list size when the element is absent, so callers have to check the result before
// using it as an index.
size_t TreeBuilder::formattingPos(const ElementRec* el) const {
  for (size_t i = fmt_.size(); i-- > 0;) {
    if (fmt_[i].el == el) return i;
  }
  return fmt_.size();
}

ElementRec* TreeBuilder::formattingAfterMarker(uint32_t name) const {
  for (size_t i = fmt_.size(); i-- > 0;) {
    ElementRec* e = fmt_[i].el;
    // A marker ends the search, so formatting elements opened outside the current stretch are not
    // found.
    if (!e) return nullptr;
    if (e->name() == name) return e;
  }
  return nullptr;
}

// Reconstruct the active formatting elements.
void TreeBuilder::reconstructFormatting() {
  if (fmt_.empty()) return;
  ElementRec* last = fmt_.back().el;
  // Nothing to do if the last entry is a marker or still open.
  if (!last || last->stackPos() >= 0) return;
  size_t i = fmt_.size() - 1;
  // Goes back to the first entry after the last marker or open element. For "b" open, "i" closed
  // and "u" closed, `i` goes from 2 to 1 and stops there, so "i" and "u" are reopened.
  while (i > 0) {
    ElementRec* e = fmt_[i - 1].el;
    if (!e || e->stackPos() >= 0) break;
    --i;
  }
  for (; i < fmt_.size(); ++i) {
    // Inserting pushes the clone, so the next one nests inside it; hence the forward order. The
    // list then has to refer to the clone, since the old element is no longer open.
    ElementRec* el = insertElement(cloneElement(fmt_[i].el));
    replaceFormatting(i, el);
  }
}

// Recomputes the links, chains and counts from the bare stack and list, then compares them with
// the incrementally kept ones. It scans down the stack for each entry and bound, so run() calls it
// only when checking is switched on.
bool TreeBuilder::invariantsHold() const {
  if (current_ != (stack_.empty() ? nullptr : stack_.back().el)) return false;
  std::vector<int32_t> html(lastHtml_.size(), -1), any(lastAny_.size(), -1);
  int32_t foreign = 0;
  for (int32_t i = 0; i <= top(); ++i) {
    const OpenEntry& e = stack_[i];
    if (e.el->stackPos() != i) return false;
    if (e.prevAny != any[e.el->name()]) return false;
    any[e.el->name()] = i;
    if (e.el->ns() == Ns::Html) {
      if (e.prevHtml != html[e.el->name()]) return false;
      html[e.el->name()] = i;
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
  std::vector<Stretch> stretches(1);
  // Which names carry identities is the builder's choice; the rest follows.
  auto takeExact = [&] {
    // The size test guards the index when the list has more markers than noah_ has stretches; the
    // size comparison further down then reports the mismatch.
    if (stretches.size() <= noah_.size()) stretches.back().exact = noah_[stretches.size() - 1].exact;
  };
  takeExact();
  for (size_t i = 0; i < fmt_.size(); ++i) {
    const FmtEntry& f = fmt_[i];
    if (!f.el) {
      markers.push_back(i);
      stretches.emplace_back();
      takeExact();
      continue;
    }
    if (!f.el->inFormatting()) return false;
    Stretch& s = stretches.back();
    uint32_t k = formattingIndex(f.el->name());
    // Tested before `k` is used as an index.
    if (k == kFormattingNames) return false;
    ++s.named[k];
    if ((s.exact >> k) & 1) {
      if (f.id != identity(f.el)) return false;
      ++s.counts[f.id];
    }
  }
  if (markers != markerPos_ || stretches.size() != noah_.size()) return false;
  for (size_t i = 0; i < stretches.size(); ++i) {
    const Stretch& want = stretches[i];
    const Stretch& have = noah_[i];
    if (!std::equal(std::begin(want.named), std::end(want.named), std::begin(have.named))) return false;
    if (want.counts != have.counts) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Integration points and text helpers

bool TreeBuilder::isMathTextIntegrationPoint(const ElementRec* el) {
  return el->ns() == Ns::Math && isMathTextTag(tagOf(el));
}

bool TreeBuilder::isHtmlIntegrationPoint(const ElementRec* el) {
  TagId t = tagOf(el);
  if (el->ns() == Ns::Svg) return isSvgIntegrationTag(t);
  if (el->ns() == Ns::Math && t == TagId::AnnotationXml) {
    // Without an "encoding" attribute, or with another value, the element is no integration point.
    // Case is ignored, so "Text/HTML" counts.
    const NodeAttr* enc = findAttr(el->attributes(), "encoding");
    return enc && (equalsIgnoringAsciiCase(enc->value(), "text/html") ||
                   equalsIgnoringAsciiCase(enc->value(), "application/xhtml+xml"));
  }
  return false;
}

std::string_view TreeBuilder::withoutNul(const Tok& tok) {
  std::string_view text = tok.data;
  if (!tok.hasNul) return text;
  size_t first = text.find('\0');
  // The flag belongs to the whole token, whose text may have been shortened since, so the NUL can
  // already be gone.
  if (first == std::string_view::npos) return text;
  // Sized for the whole text, an upper bound for the result. The returned view points into the
  // arena or, when nothing was removed, at the token's text.
  char* buf = doc_.arena.makeArray<char>(text.size());
  size_t n = 0;
  for (char c : text) {
    if (c != '\0') buf[n++] = c;
  }
  return {buf, n};
}

std::string_view TreeBuilder::nulToReplacement(const Tok& tok) {
  std::string_view text = tok.data;
  if (!tok.hasNul) return text;
  size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
  if (count == 0) return text;
  // Each one-byte NUL becomes the three bytes EF BF BD, U+FFFD in UTF-8, and so adds two: "a",
  // NUL, "b" needs 3 + 2 * 1 = 5 bytes.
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
std::string_view TreeBuilder::dropLeadingNewline(std::string_view text, TagId a, TagId b) {
  if (text.empty() || (text[0] != '\r' && text[0] != '\n')) return text;
  // The text goes into the current node: foster parenting, which would send
  // it elsewhere, applies only when that is a table element, and then puts
  // it into an element that already holds the table.
  const ElementRec* el = current();
  // A first child means that content has already arrived, so a later newline is kept.
  if (el == nullptr || (!isHtml(el, a) && !isHtml(el, b)) || el->firstChild() != nullptr) return text;
  // Drops one line break, not a run of them: CR LF LF leaves one LF. Emptiness is tested again in
  // the next step because the text may have been a lone CR.
  if (!text.empty() && text[0] == '\r') text.remove_prefix(1);
  if (!text.empty() && text[0] == '\n') text.remove_prefix(1);
  return text;
}

}  // namespace document
