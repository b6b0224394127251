// The insertion modes list tag names as the standard's rules group them,
// several case labels a line, which clang-format would put one a line.
// clang-format off
// Insertion modes in body and text, with the adoption agency algorithm.

#include <unordered_set>

#include "document/tree_builder.hpp"

namespace document {

namespace {

// Applies the in-body and text rules to one token at a time, growing the tree from the stack of
// open elements and the list of formatting elements. inBody sends text, start tags and end tags to
// their own handlers, and a handler that returns Step::Reprocess has changed the mode or the token
// and wants it run again. Start tags of formatting elements enter the list, reconstructFormatting
// reopens them before later content, and their end tags go through adoptionAgency, with
// anyOtherEndTagInBody as the fallback. framesetOk_ is cleared as content arrives, and a later
// frameset tag depends on it.
constexpr TagId kHeadings[] = {TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6};

}  // namespace

Step TreeBuilder::inBody(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text: return inBodyText(tok);
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag: return inBodyStart(tok);
    case TokenKind::EndTag: return inBodyEnd(tok);
    case TokenKind::EndOfInput:
      // Templates still open at the end of input are left to inTemplate; otherwise the open
      // elements stay on the stack and nothing more is done.
      if (!templateModes_.empty()) return inTemplate(tok);
      return Step::Done;
  }
  return Step::Done;
}

Step TreeBuilder::inBodyText(Tok& tok) {
  std::string_view text = withoutNul(tok);
  // Text made up of NULs alone must stop here, or reconstructFormatting would reopen formatting
  // elements with nothing to put in them.
  if (text.empty()) return Step::Done;
  reconstructFormatting();
  text = dropLeadingNewline(text, TagId::Pre, TagId::Listing);
  insertText(text);
  // White space leaves a later frameset tag possible; the first other character rules it out for
  // good, since nothing here sets the flag back.
  if (framesetOk_ && !allSpace(text)) framesetOk_ = false;
  return Step::Done;
}

// Adds to `el` each attribute of `attrs` whose name it does not have yet; a
// name repeated in `attrs` is added once.
static void addMissingAttributes(DocBuilder& builder, ElementRec* el, std::span<const NodeAttr> attrs) {
  if (attrs.empty()) return;
  std::unordered_set<std::string_view> have;
  for (const NodeAttr& a : el->attributes()) have.insert(a.key());
  std::vector<NodeAttr> extra;
  for (const NodeAttr& a : attrs) {
    // insert reports false both for a name the element already has and for one seen earlier in
    // attrs, so the element's own value wins, then the first of the repeated ones.
    if (have.insert(a.key()).second) extra.push_back(a);
  }
  builder.addAttributes(el, extra);
}

// If the stack of open elements has a p element in button scope, the p
// element is closed.
void TreeBuilder::closePInButtonScope() {
  if (inScope(TagId::P, Bound::Button)) closePElement();
}

// A void element: inserted and popped at once.
void TreeBuilder::insertVoidElement(const Tok& tok) {
  insertHtmlElement(tok);
  pop();
}

// A formatting element: inserted after the active formatting elements are
// reconstructed, and pushed onto their list.
void TreeBuilder::insertFormattingElement(const Tok& tok) {
  reconstructFormatting();
  pushFormatting(insertHtmlElement(tok));
}

// A start tag in body: one case per group of tag names that the rules
// treat alike, in the order the standard lists them.
Step TreeBuilder::inBodyStart(Tok& tok) {
  switch (tok.tag()) {
    case TagId::Html: return inBodyStartHtml(tok);
    case TagId::Base: case TagId::Basefont: case TagId::Bgsound: case TagId::Link: case TagId::Meta:
    case TagId::Noframes: case TagId::Script: case TagId::Style: case TagId::Template: case TagId::Title:
      return inHead(tok);
    case TagId::Body: return inBodyStartBody(tok);
    case TagId::Frameset: return inBodyStartFrameset(tok);
    case TagId::Address: case TagId::Article: case TagId::Aside: case TagId::Blockquote: case TagId::Center:
    case TagId::Details: case TagId::Dialog: case TagId::Dir: case TagId::Div: case TagId::Dl:
    case TagId::Fieldset: case TagId::Figcaption: case TagId::Figure: case TagId::Footer: case TagId::Header:
    case TagId::Hgroup: case TagId::Main: case TagId::Menu: case TagId::Nav: case TagId::Ol: case TagId::P:
    case TagId::Section: case TagId::Summary: case TagId::Ul:
    case TagId::Plaintext:  // the tokenizer has switched to plaintext by itself
      closePInButtonScope();
      insertHtmlElement(tok);
      return Step::Done;
    case TagId::H1: case TagId::H2: case TagId::H3: case TagId::H4: case TagId::H5: case TagId::H6:
      return inBodyStartHeading(tok);
    case TagId::Pre: case TagId::Listing: return inBodyStartPre(tok);
    case TagId::Form: return inBodyStartForm(tok);
    case TagId::Li: case TagId::Dd: case TagId::Dt: return inBodyStartListItem(tok);
    case TagId::Button: return inBodyStartButton(tok);
    case TagId::A: return inBodyStartA(tok);
    case TagId::B: case TagId::Big: case TagId::Code: case TagId::Em: case TagId::Font: case TagId::I:
    case TagId::S: case TagId::Small: case TagId::Strike: case TagId::Strong: case TagId::Tt: case TagId::U:
      insertFormattingElement(tok);
      return Step::Done;
    case TagId::Nobr: return inBodyStartNobr(tok);
    case TagId::Applet: case TagId::Marquee: case TagId::Object: return inBodyStartApplet(tok);
    case TagId::Table: return inBodyStartTable(tok);
    case TagId::Area: case TagId::Br: case TagId::Embed: case TagId::Img: case TagId::Keygen: case TagId::Wbr:
    case TagId::Input:
      return inBodyStartVoid(tok);
    case TagId::Param: case TagId::Source: case TagId::Track:
      insertVoidElement(tok);
      return Step::Done;
    case TagId::Hr: return inBodyStartHr(tok);
    case TagId::Image:
      // An "image" start tag is an "img" one.
      tok.data = "img";
      tok.name = static_cast<uint32_t>(TagId::Img);
      return Step::Reprocess;
    case TagId::Textarea:
      insertRawTextElement(tok);
      framesetOk_ = false;
      return Step::Done;
    case TagId::Xmp: return inBodyStartXmp(tok);
    case TagId::Iframe:
      framesetOk_ = false;
      insertRawTextElement(tok);
      return Step::Done;
    case TagId::Noembed:
    case TagId::Noscript:  // scripting is enabled: raw text
      insertRawTextElement(tok);
      return Step::Done;
    case TagId::Select: return inBodyStartSelect(tok);
    case TagId::Optgroup: case TagId::Option: return inBodyStartOption(tok);
    case TagId::Rb: case TagId::Rtc:
      if (inScope(TagId::Ruby, Bound::Default)) generateImpliedEndTags();
      insertHtmlElement(tok);
      return Step::Done;
    case TagId::Rp: case TagId::Rt:
      if (inScope(TagId::Ruby, Bound::Default)) generateImpliedEndTags(TagId::Rtc);
      insertHtmlElement(tok);
      return Step::Done;
    case TagId::Math: case TagId::Svg: return inBodyStartForeign(tok);
    case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Frame: case TagId::Head:
    case TagId::Tbody: case TagId::Td: case TagId::Tfoot: case TagId::Th: case TagId::Thead: case TagId::Tr:
      return Step::Done;  // ignored
    default:  // any other start tag
      reconstructFormatting();
      insertHtmlElement(tok);
      return Step::Done;
  }
}

// "html": its attributes are added to the root element, unless a template
// is open.
Step TreeBuilder::inBodyStartHtml(Tok& tok) {
  if (hasOpen(TagId::Template)) return Step::Done;
  addMissingAttributes(builder_, stack_[0].el, tok.attrs);
  return Step::Done;
}

// Whether the second element on the stack is an HTML body element.
bool TreeBuilder::bodyIsSecond() const {
  return stack_.size() >= 2 && stack_[1].el->ns() == Ns::Html && tagOf(stack_[1].el) == TagId::Body;
}

// "body": its attributes are added to the body element, which it makes
// no longer replaceable by a frameset.
Step TreeBuilder::inBodyStartBody(Tok& tok) {
  if (!bodyIsSecond() || hasOpen(TagId::Template)) return Step::Done;
  framesetOk_ = false;
  addMissingAttributes(builder_, stack_[1].el, tok.attrs);
  return Step::Done;
}

// "frameset": replaces the body element while frameset-ok still holds.
Step TreeBuilder::inBodyStartFrameset(Tok& tok) {
  if (!bodyIsSecond() || !framesetOk_) return Step::Done;
  builder_.detach(stack_[1].el);
  while (stack_.size() > 1) pop();
  insertHtmlElement(tok);
  mode_ = Mode::InFrameset;
  return Step::Done;
}

// "h1" to "h6": a heading does not nest directly in another.
Step TreeBuilder::inBodyStartHeading(Tok& tok) {
  closePInButtonScope();
  if (current()->ns() == Ns::Html && hasTagFlags(tagOf(current()), kHeading)) pop();
  insertHtmlElement(tok);
  return Step::Done;
}

// "pre", "listing": a block whose first newline the text rule drops.
Step TreeBuilder::inBodyStartPre(Tok& tok) {
  closePInButtonScope();
  insertHtmlElement(tok);
  framesetOk_ = false;
  return Step::Done;
}

// "form": outside templates a form does not nest, and the one open becomes
// the form element pointer.
Step TreeBuilder::inBodyStartForm(Tok& tok) {
  const bool inTemplate = hasOpen(TagId::Template);
  if (form_ && !inTemplate) return Step::Done;
  closePInButtonScope();
  ElementRec* el = insertHtmlElement(tok);
  if (!inTemplate) form_ = el;
  return Step::Done;
}

// "li", and "dd" and "dt": the open list item of the same kind (an li; a
// dd or a dt) is closed first, unless a special element other than
// address, div and p stands above it.
Step TreeBuilder::inBodyStartListItem(Tok& tok) {
  framesetOk_ = false;
  TagId which = TagId::Li;
  int32_t found = lastHtml(TagId::Li);
  if (tok.tag() != TagId::Li) {
    const int32_t dd = lastHtml(TagId::Dd), dt = lastHtml(TagId::Dt);
    which = dd > dt ? TagId::Dd : TagId::Dt;
    found = dd > dt ? dd : dt;
  }
  if (found >= 0 && found >= topBound(Bound::SpecialLi)) {
    generateImpliedEndTags(which);
    popUntilName(which);
  }
  closePInButtonScope();
  insertHtmlElement(tok);
  return Step::Done;
}

// "button": an open button is closed first.
Step TreeBuilder::inBodyStartButton(Tok& tok) {
  if (inScope(TagId::Button, Bound::Default)) {
    generateImpliedEndTags();
    popUntilName(TagId::Button);
  }
  reconstructFormatting();
  insertHtmlElement(tok);
  framesetOk_ = false;
  return Step::Done;
}

// "a": an "a" still among the active formatting elements after the last
// marker is closed as by an "a" end tag and taken off the list and the
// stack, so links never nest.
Step TreeBuilder::inBodyStartA(Tok& tok) {
  if (ElementRec* a = formattingAfterMarker(static_cast<uint32_t>(TagId::A))) {
    formattingEndTag(syntheticEnd(TagId::A));
    removeFromFormatting(a);
    if (a->stackPos() >= 0) removeFromStack(a->stackPos());
  }
  insertFormattingElement(tok);
  return Step::Done;
}

// "nobr": an open nobr is closed as by a "nobr" end tag first.
Step TreeBuilder::inBodyStartNobr(Tok& tok) {
  reconstructFormatting();
  if (inScope(TagId::Nobr, Bound::Default)) {
    formattingEndTag(syntheticEnd(TagId::Nobr));
    reconstructFormatting();
  }
  pushFormatting(insertHtmlElement(tok));
  return Step::Done;
}

// "applet", "marquee", "object": a marker on the list of active formatting
// elements keeps the formatting outside from reaching inside.
Step TreeBuilder::inBodyStartApplet(Tok& tok) {
  reconstructFormatting();
  insertHtmlElement(tok);
  pushMarker();
  framesetOk_ = false;
  return Step::Done;
}

// "table": closes an open p, except in quirks mode.
Step TreeBuilder::inBodyStartTable(Tok& tok) {
  if (!quirks_) closePInButtonScope();
  insertHtmlElement(tok);
  framesetOk_ = false;
  mode_ = Mode::InTable;
  return Step::Done;
}

// "area", "br", "embed", "img", "keygen", "wbr", and "input": void elements
// in the flow of the formatting; only a hidden input leaves frameset-ok as
// it is.
Step TreeBuilder::inBodyStartVoid(Tok& tok) {
  reconstructFormatting();
  insertVoidElement(tok);
  if (tok.tag() == TagId::Input) {
    const NodeAttr* type = findAttr(tok.attrs, "type");
    if (type && equalsIgnoringAsciiCase(type->value(), "hidden")) return Step::Done;
  }
  framesetOk_ = false;
  return Step::Done;
}

// "hr": a void element that closes an open p.
Step TreeBuilder::inBodyStartHr(Tok& tok) {
  closePInButtonScope();
  insertVoidElement(tok);
  framesetOk_ = false;
  return Step::Done;
}

// "xmp": raw text that closes an open p.
Step TreeBuilder::inBodyStartXmp(Tok& tok) {
  closePInButtonScope();
  reconstructFormatting();
  framesetOk_ = false;
  insertRawTextElement(tok);
  return Step::Done;
}

// "select": its own insertion mode, the table variant inside a table.
Step TreeBuilder::inBodyStartSelect(Tok& tok) {
  reconstructFormatting();
  insertHtmlElement(tok);
  framesetOk_ = false;
  if (mode_ == Mode::InTable || mode_ == Mode::InCaption || mode_ == Mode::InTableBody || mode_ == Mode::InRow ||
      mode_ == Mode::InCell) {
    mode_ = Mode::InSelectInTable;
  } else {
    mode_ = Mode::InSelect;
  }
  return Step::Done;
}

// "optgroup", "option": an open option is closed first.
Step TreeBuilder::inBodyStartOption(Tok& tok) {
  if (currentIs(TagId::Option)) pop();
  reconstructFormatting();
  insertHtmlElement(tok);
  return Step::Done;
}

// "math", "svg": a foreign element, with its attributes adjusted; a
// self-closing one is popped at once.
Step TreeBuilder::inBodyStartForeign(Tok& tok) {
  reconstructFormatting();
  const Ns ns = tok.tag() == TagId::Math ? Ns::Math : Ns::Svg;
  adjustForeignAttributes(tok, ns);
  insertElement(tok, ns);
  if (tok.selfClosing) pop();
  return Step::Done;
}

Step TreeBuilder::inBodyEnd(Tok& tok) {
  TagId t = tok.tag();
  switch (t) {
    case TagId::Template: return inHead(tok);
    case TagId::Body:
      if (!inScope(TagId::Body, Bound::Default)) return Step::Done;
      mode_ = Mode::AfterBody;
      return Step::Done;
    case TagId::Html:
      if (!inScope(TagId::Body, Bound::Default)) return Step::Done;
      mode_ = Mode::AfterBody;
      return Step::Reprocess;
    case TagId::Address: case TagId::Article: case TagId::Aside: case TagId::Blockquote: case TagId::Button:
    case TagId::Center: case TagId::Details: case TagId::Dialog: case TagId::Dir: case TagId::Div:
    case TagId::Dl: case TagId::Fieldset: case TagId::Figcaption: case TagId::Figure: case TagId::Footer:
    case TagId::Header: case TagId::Hgroup: case TagId::Listing: case TagId::Main: case TagId::Menu:
    case TagId::Nav: case TagId::Ol: case TagId::Pre: case TagId::Section: case TagId::Summary: case TagId::Ul:
      if (!inScope(t, Bound::Default)) return Step::Done;
      generateImpliedEndTags();
      popUntilName(t);
      return Step::Done;
    case TagId::Form: return inBodyEndForm();
    case TagId::P:
      if (!inScope(TagId::P, Bound::Button)) insertHtmlElement(syntheticStart(TagId::P));
      closePElement();
      return Step::Done;
    case TagId::Li:
      if (!inScope(TagId::Li, Bound::ListItem)) return Step::Done;
      generateImpliedEndTags(TagId::Li);
      popUntilName(TagId::Li);
      return Step::Done;
    case TagId::Dd: case TagId::Dt:
      if (!inScope(t, Bound::Default)) return Step::Done;
      generateImpliedEndTags(t);
      popUntilName(t);
      return Step::Done;
    case TagId::H1: case TagId::H2: case TagId::H3: case TagId::H4: case TagId::H5: case TagId::H6:
      return inBodyEndHeading();
    case TagId::A: case TagId::B: case TagId::Big: case TagId::Code: case TagId::Em: case TagId::Font:
    case TagId::I: case TagId::Nobr: case TagId::S: case TagId::Small: case TagId::Strike: case TagId::Strong:
    case TagId::Tt: case TagId::U:
      formattingEndTag(tok);
      return Step::Done;
    case TagId::Applet: case TagId::Marquee: case TagId::Object:
      if (!inScope(t, Bound::Default)) return Step::Done;
      generateImpliedEndTags();
      popUntilName(t);
      clearFormattingToMarker();
      return Step::Done;
    case TagId::Br: {
      // Handled as a "br" start tag without attributes.
      Tok br = syntheticStart(TagId::Br);
      return inBodyStartVoid(br);
    }
    default:
      anyOtherEndTagInBody(tok);
      return Step::Done;
  }
}

// "form": outside templates the form element pointer is cleared and its
// element closed, wherever it stands on the stack.
Step TreeBuilder::inBodyEndForm() {
  if (!hasOpen(TagId::Template)) {
    ElementRec* node = form_;
    form_ = nullptr;
    if (!node || !elementInScope(node, Bound::Default)) return Step::Done;
    generateImpliedEndTags();
    removeFromStack(node->stackPos());
    return Step::Done;
  }
  if (!inScope(TagId::Form, Bound::Default)) return Step::Done;
  generateImpliedEndTags();
  popUntilName(TagId::Form);
  return Step::Done;
}

// "h1" to "h6": closes the nearest open heading of any level.
Step TreeBuilder::inBodyEndHeading() {
  bool any = false;
  for (TagId h : kHeadings) any = any || inScope(h, Bound::Default);
  if (!any) return Step::Done;
  generateImpliedEndTags();
  while (!stack_.empty()) {
    ElementRec* el = current();
    pop();
    if (el->ns() == Ns::Html && hasTagFlags(tagOf(el), kHeading)) break;
  }
  return Step::Done;
}

// The end tag of a formatting element: the adoption agency algorithm, or
// the rule for any other end tag when that does not apply.
void TreeBuilder::formattingEndTag(const Tok& tok) {
  if (!adoptionAgency(tok)) anyOtherEndTagInBody(tok);
}

// The in-body rule for any other end tag: the nearest open element with the
// tag's name is closed, unless a special element stands above it.
void TreeBuilder::anyOtherEndTagInBody(const Tok& tok) {
  int32_t i = lastHtml(tok.name);
  // Equality passes because the element may itself be special. With a span at 3 and a p at 4,
  // "</span>" is ignored.
  if (i < 0 || i < topBound(Bound::Special)) return;
  ElementRec* node = stack_[i].el;
  generateImpliedEndTags(tok.tag());
  popUntilElement(node);
}

// The adoption agency algorithm. Returns false when the end tag is to be
// handled by the rule for any other end tag instead.
bool TreeBuilder::adoptionAgency(const Tok& tok) {
  ElementRec* cur = current();
  // Shortcut for a current node with the right name that is not in the formatting list: popping it
  // is all that is needed.
  if (cur && cur->ns() == Ns::Html && cur->name() == tok.name && !cur->inFormatting()) {
    pop();
    return true;
  }
  // Outer loop: at most eight passes.
  for (int outer = 0; outer < 8; ++outer) {
    ElementRec* fe = formattingAfterMarker(tok.name);
    // This can also happen on a later pass, after the tree was rearranged; the caller then still
    // applies the other rule.
    if (!fe) return false;
    // Listed but no longer open: dropping the entry keeps it from being reopened later.
    if (fe->stackPos() < 0) {
      removeFromFormatting(fe);
      return true;
    }
    // The tag is ignored, and the element stays both listed and open.
    if (!elementInScope(fe, Bound::Default)) return true;
    // The furthest block: the topmost special element above the formatting
    // element.
    ElementRec* fb = nullptr;
    for (int32_t i = fe->stackPos() + 1; i <= top(); ++i) {
      if (isBoundary(Bound::Special, stack_[i].el)) {
        fb = stack_[i].el;
        break;
      }
    }
    // Without a block inside, closing is enough. In "<b><i>x</b>y" the i is popped too but remains
    // listed, so it is reopened around "y".
    if (!fb) {
      popUntilElement(fe);
      removeFromFormatting(fe);
      return true;
    }
    // Read while fe is still on the stack; the rearranged part of the tree is placed relative to
    // this element.
    ElementRec* commonAncestor = stack_[fe->stackPos() - 1].el;
    ElementRec* bookmarkAfter = nullptr;  // null: the bookmark stands at fe
    ElementRec* lastNode = fb;
    int32_t nodePos = fb->stackPos();
    // Inner loop.
    for (int inner = 1;; ++inner) {
      // Walks down from fb to fe. Removing an entry shifts those above it, not those below, so
      // with fe at 2 and fb at 5 the steps still visit 4, then 3, then 2.
      --nodePos;
      ElementRec* node = stack_[nodePos].el;
      if (node == fe) break;
      // From the fourth node on, entries are dropped from the list and hence from the stack below,
      // so one pass clones at most three nodes here.
      if (inner > 3 && node->inFormatting()) removeFromFormatting(node);
      if (!node->inFormatting()) {
        removeFromStack(nodePos);
        continue;
      }
      // The clone takes over the node's place in both the list and the stack, while the node stays
      // in the tree with its earlier content.
      ElementRec* clone = cloneElement(node);
      replaceFormatting(formattingPos(node), clone);
      replaceInStack(nodePos, clone);
      // Set by the first clone, the one that directly holds fb; the clone of fe is later listed
      // right after it.
      if (lastNode == fb) bookmarkAfter = clone;
      builder_.detach(lastNode);
      builder_.append(clone, lastNode);
      lastNode = clone;
    }
    builder_.detach(lastNode);
    // Not always the end of the common ancestor: for a table, for instance, misplaced content goes
    // in front of it.
    Place place = appropriatePlace(commonAncestor);
    builder_.insertBefore(place.parent, lastNode, place.before);
    ElementRec* clone = cloneElement(fe);
    // The children move before the clone is appended, or it would be among them. "<b>1<p>2</b>"
    // becomes a b with "1", followed by a p holding a new b with "2".
    builder_.moveChildren(fb, clone);
    builder_.append(fb, clone);
    if (!bookmarkAfter) {
      replaceFormatting(formattingPos(fe), clone);
    } else {
      removeFromFormatting(fe);
      // Looked up after fe is removed, since that removal may shift the position.
      size_t bookmark = formattingPos(bookmarkAfter);
      if (bookmark < fmt_.size()) insertFormatting(bookmark + 1, clone);
    }
    // Removing fe lowers fb by one, so its position is read again in the next line. The clone goes
    // directly above fb, and the next pass finds it as the formatting element.
    removeFromStack(fe->stackPos());
    insertIntoStack(fb->stackPos() + 1, clone);
  }
  // After eight passes the tag counts as handled, even if an element of that name is still listed.
  return true;
}

Step TreeBuilder::textMode(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      // The helper takes two tags; textarea is the one that matters here, so it is given twice.
      insertText(dropLeadingNewline(tok.data, TagId::Textarea, TagId::Textarea));
      return Step::Done;
    case TokenKind::EndOfInput:
      // The element was never closed: it is ended here, and the mode that was active before it
      // gets the end of input.
      pop();
      mode_ = originalMode_;
      return Step::Reprocess;
    case TokenKind::EndTag:
      // The name is not compared, so this relies on the tokenizer to deliver just the end tag that
      // matches the open element.
      pop();
      mode_ = originalMode_;
      return Step::Done;
    case TokenKind::StartTag:
    case TokenKind::Comment:
    case TokenKind::Doctype:
      // The tokenizer delivers only text and the end tag in a text state.
      return Step::Done;
  }
  return Step::Done;
}

}  // namespace document
// clang-format on
