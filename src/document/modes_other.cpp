// The insertion modes list tag names as the standard's rules group them,
// several case labels a line, which clang-format would put one a line.
// clang-format off
// Insertion modes in select, in select in table, in template, after body, in
// frameset, after frameset, after after body and after after frameset.

#include "document/tree_builder.hpp"

namespace document {

// The whitespace characters of `text`, in order, in the arena when
// anything had to be dropped.
static std::string_view onlySpace(std::string_view text, Arena& arena) {
  // Counting first lets all-whitespace text return without a copy and gives the array its exact
  // size. "a b c" has n = 2 and yields two spaces; "abc" has n = 0, asks for one char so the
  // request is not empty, and returns an empty view.
  size_t n = 0;
  for (char c : text) n += isHtmlSpace(c) ? 1 : 0;
  if (n == text.size()) return text;
  char* buf = arena.makeArray<char>(n ? n : 1);
  size_t k = 0;
  for (char c : text) {
    if (isHtmlSpace(c)) buf[k++] = c;
  }
  return {buf, n};
}

// Keeps the content of a select to text, comments, option, optgroup, script and template. Most
// other tags are dropped, while a few close the select first.
Step TreeBuilder::inSelect(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      insertText(withoutNul(tok));
      return Step::Done;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::EndOfInput: return inBody(tok);
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Html: return inBody(tok);
        case TagId::Option:
          // Options do not nest: a second option start tag closes the open one, so the two become
          // siblings.
          if (currentIs(TagId::Option)) pop();
          insertHtmlElement(tok);
          return Step::Done;
        case TagId::Optgroup:
          // The order matters. With optgroup, option on top of the stack, the option must go first
          // for the optgroup to become the current node and be closed in turn.
          if (currentIs(TagId::Option)) pop();
          if (currentIs(TagId::Optgroup)) pop();
          insertHtmlElement(tok);
          return Step::Done;
        case TagId::Select:
          // Handled like an end tag; the start tag itself is dropped.
          if (inScope(TagId::Select, Bound::Select)) {
            popUntilName(TagId::Select);
            resetInsertionMode();
          }
          return Step::Done;
        case TagId::Input: case TagId::Keygen: case TagId::Textarea:
          // With no select in scope there is nothing to close, so the tag is dropped. A dropped
          // textarea must also cancel the tokenizer's raw text state, or the markup after it would
          // be read as text.
          if (!inScope(TagId::Select, Bound::Select)) {
            if (tok.tag() == TagId::Textarea) tokens_.cancelRawText();
            return Step::Done;
          }
          // The select is closed and the tag handled again in the mode found by the reset, so an
          // input written inside a select ends up outside it.
          popUntilName(TagId::Select);
          resetInsertionMode();
          return Step::Reprocess;
        case TagId::Script: case TagId::Template:
          return inHead(tok);
        default:
          // Ignored; an ignored tag's content is ordinary markup, except
          // for noscript, which stays raw text since scripting is enabled.
          if (hasTagFlags(tok.tag(), kSwitchesTokenizer) && tok.tag() != TagId::Noscript) tokens_.cancelRawText();
          return Step::Done;
      }
    case TokenKind::EndTag:
      switch (tok.tag()) {
        case TagId::Optgroup:
          // An optgroup end tag also closes an option directly inside the group. With select,
          // optgroup, option open, the entry below the top is the optgroup, so the option goes
          // here and the optgroup on the next test. With select, option open, neither is popped.
          // The size test keeps the index in range.
          if (currentIs(TagId::Option) && stack_.size() >= 2 && stack_[stack_.size() - 2].el->ns() == Ns::Html &&
              tagOf(stack_[stack_.size() - 2].el) == TagId::Optgroup) {
            pop();
          }
          if (currentIs(TagId::Optgroup)) pop();
          return Step::Done;
        case TagId::Option:
          if (currentIs(TagId::Option)) pop();
          return Step::Done;
        case TagId::Select:
          if (!inScope(TagId::Select, Bound::Select)) return Step::Done;
          popUntilName(TagId::Select);
          resetInsertionMode();
          return Step::Done;
        case TagId::Template:
          return inHead(tok);
        default:
          return Step::Done;
      }
  }
  return Step::Done;
}

// Table tags are caught before the select rules can drop them: the select is closed and the tag
// handled again.
Step TreeBuilder::inSelectInTable(Tok& tok) {
  if (tok.kind == TokenKind::StartTag || tok.kind == TokenKind::EndTag) {
    switch (tok.tag()) {
      case TagId::Caption: case TagId::Table: case TagId::Tbody: case TagId::Tfoot: case TagId::Thead:
      case TagId::Tr: case TagId::Td: case TagId::Th:
        // An end tag closes the select only if its own element is open in table scope. A td end
        // tag inside a cell's select gets through; a stray caption end tag is ignored. Start tags
        // need no such check.
        if (tok.kind == TokenKind::EndTag && !inScope(tok.tag(), Bound::Table)) return Step::Done;
        popUntilName(TagId::Select);
        resetInsertionMode();
        return Step::Reprocess;
      default:
        break;
    }
  }
  return inSelect(tok);
}

// The first telling tag decides which rules the template's content follows, as though the parent
// that tag needs were already open.
Step TreeBuilder::inTemplate(Tok& tok) {
  // Replaces the top entry instead of adding one, so an open template keeps a single entry and
  // mode_ agrees with it. For a tr start tag the entry changes from InTemplate to InTableBody, and
  // the reprocessed tr is inserted there.
  auto switchTo = [&](Mode m) {
    if (!templateModes_.empty()) templateModes_.pop_back();
    templateModes_.push_back(m);
    mode_ = m;
    return Step::Reprocess;
  };
  switch (tok.kind) {
    case TokenKind::Text:
    case TokenKind::Comment:
    case TokenKind::Doctype:
      return inBody(tok);
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Base: case TagId::Basefont: case TagId::Bgsound: case TagId::Link: case TagId::Meta:
        case TagId::Noframes: case TagId::Script: case TagId::Style: case TagId::Template: case TagId::Title:
          return inHead(tok);
        case TagId::Caption: case TagId::Colgroup: case TagId::Tbody: case TagId::Tfoot: case TagId::Thead:
          return switchTo(Mode::InTable);
        case TagId::Col: return switchTo(Mode::InColumnGroup);
        case TagId::Tr: return switchTo(Mode::InTableBody);
        case TagId::Td: case TagId::Th: return switchTo(Mode::InRow);
        default: return switchTo(Mode::InBody);
      }
    case TokenKind::EndTag:
      if (tok.tag() == TagId::Template) return inHead(tok);
      return Step::Done;
    case TokenKind::EndOfInput:
      // Each pass closes one template and reprocesses the end of input, so nested templates are
      // closed one by one. Once none is open, this test ends the run.
      if (!hasOpen(TagId::Template)) return Step::Done;
      popUntilName(TagId::Template);
      clearFormattingToMarker();
      if (!templateModes_.empty()) templateModes_.pop_back();
      resetInsertionMode();
      return Step::Reprocess;
  }
  return Step::Done;
}

Step TreeBuilder::afterBody(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      // The text is not split: " x" fails the test as a whole and returns to in body with its
      // space intact.
      if (allSpace(tok.data)) return inBody(tok);
      break;
    case TokenKind::Comment:
      // Goes to the html element that before html pushed first, not to the current node, so the
      // comment lands after the body and not inside it.
      insertComment(tok.data, stack_[0].el);
      return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) return inBody(tok);
      break;
    case TokenKind::EndTag:
      if (tok.tag() == TagId::Html) {
        mode_ = Mode::AfterAfterBody;
        return Step::Done;
      }
      break;
    case TokenKind::EndOfInput: return Step::Done;
  }
  // Late content returns to in body and is handled there as if the body had not ended.
  mode_ = Mode::InBody;
  return Step::Reprocess;
}

Step TreeBuilder::inFrameset(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      // Other characters are dropped one by one and do not end the mode, so the whitespace between
      // them is kept.
      insertText(onlySpace(tok.data, doc_.arena));
      return Step::Done;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Html: return inBody(tok);
        case TagId::Frameset: insertHtmlElement(tok); return Step::Done;
        case TagId::Frame:
          insertHtmlElement(tok);
          pop();
          return Step::Done;
        case TagId::Noframes: return inHead(tok);
        default: return Step::Done;
      }
    case TokenKind::EndTag:
      if (tok.tag() == TagId::Frameset) {
        // Only the root element is left at this size, and it must stay on the stack.
        if (stack_.size() <= 1) return Step::Done;
        pop();
        // With html, frameset, frameset open, the first end tag leaves the outer frameset current
        // and the mode stays. The second leaves html current and moves on.
        if (!currentIs(TagId::Frameset)) mode_ = Mode::AfterFrameset;
      }
      return Step::Done;
    case TokenKind::EndOfInput: return Step::Done;
  }
  return Step::Done;
}

// No path here goes back to in body: whatever is not whitespace, a comment, html or noframes is
// dropped. The html end tag changes the mode and pops nothing.
Step TreeBuilder::afterFrameset(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      insertText(onlySpace(tok.data, doc_.arena));
      return Step::Done;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) return inBody(tok);
      if (tok.tag() == TagId::Noframes) return inHead(tok);
      return Step::Done;
    case TokenKind::EndTag:
      if (tok.tag() == TagId::Html) mode_ = Mode::AfterAfterFrameset;
      return Step::Done;
    case TokenKind::EndOfInput: return Step::Done;
  }
  return Step::Done;
}

Step TreeBuilder::afterAfterBody(Tok& tok) {
  switch (tok.kind) {
    // The parent is the document root, whereas after body uses the html element, since the html
    // end tag has been seen by now.
    case TokenKind::Comment: insertComment(tok.data, doc_.root); return Step::Done;
    case TokenKind::Doctype: return inBody(tok);
    case TokenKind::Text:
      if (allSpace(tok.data)) return inBody(tok);
      break;
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) return inBody(tok);
      break;
    case TokenKind::EndTag: break;
    case TokenKind::EndOfInput: return Step::Done;
  }
  mode_ = Mode::InBody;
  return Step::Reprocess;
}

Step TreeBuilder::afterAfterFrameset(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Comment: insertComment(tok.data, doc_.root); return Step::Done;
    case TokenKind::Doctype: return inBody(tok);
    case TokenKind::Text: {
      std::string_view space = onlySpace(tok.data, doc_.arena);
      if (space.empty()) return Step::Done;
      // The token is narrowed before it is passed on, so the in-body rules see just the
      // whitespace: "a b" arrives as " ". Text without any whitespace has already returned.
      tok.data = space;
      return inBody(tok);
    }
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) return inBody(tok);
      if (tok.tag() == TagId::Noframes) return inHead(tok);
      return Step::Done;
    case TokenKind::EndTag: return Step::Done;
    case TokenKind::EndOfInput: return Step::Done;
  }
  return Step::Done;
}

}  // namespace document
// clang-format on
