// The insertion modes list tag names as the standard's rules group them,
// several case labels a line, which clang-format would put one a line.
// clang-format off
// Insertion modes in table, in caption, in column group, in table body, in
// row and in cell.

#include "document/tree_builder.hpp"

namespace document {

namespace {

// This and the two tests below tell clearStackBackTo where to stop. Template and html are in all
// three so that, with no matching table element open, the pops end there and leave both on the
// stack.
bool isTableContext(TagId t) { return t == TagId::Table || t == TagId::Template || t == TagId::Html; }
bool isTableBodyContext(TagId t) {
  return t == TagId::Tbody || t == TagId::Tfoot || t == TagId::Thead || t == TagId::Template || t == TagId::Html;
}
bool isRowContext(TagId t) { return t == TagId::Tr || t == TagId::Template || t == TagId::Html; }

}  // namespace

// Pops elements until the current node is an HTML element for which `stop`
// holds.
void TreeBuilder::clearStackBackTo(bool (*stop)(TagId)) {
  // The namespace is tested as well as the tag, so an SVG or MathML element does not stop the
  // loop. With html, body, table, tbody, tr open and isTableContext, tr and tbody are popped and
  // table becomes the current node. The html element at the bottom normally ends the loop before
  // the stack runs empty.
  while (!stack_.empty()) {
    const ElementRec* c = current();
    if (c->ns() == Ns::Html && stop(tagOf(c))) return;
    pop();
  }
}

// Also serves as the fallback for table body and row, which pass on the tokens they have no rule
// for. The current node may therefore lie below the table, which is why the structural start tags
// first clear the stack back to it.
Step TreeBuilder::inTable(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text: return inTableText(tok);
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::EndOfInput: return inBody(tok);
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Caption:
          clearStackBackTo(isTableContext);
          // The marker bounds the formatting elements opened inside the caption; closeCaption in
          // inCaption clears back to it.
          pushMarker();
          insertHtmlElement(tok);
          mode_ = Mode::InCaption;
          return Step::Done;
        case TagId::Colgroup:
          clearStackBackTo(isTableContext);
          insertHtmlElement(tok);
          mode_ = Mode::InColumnGroup;
          return Step::Done;
        case TagId::Col:
          clearStackBackTo(isTableContext);
          // A col needs a colgroup parent, so one is made up and the col is then inserted by the
          // column group rules.
          insertHtmlElement(syntheticStart(TagId::Colgroup));
          mode_ = Mode::InColumnGroup;
          return Step::Reprocess;
        case TagId::Tbody: case TagId::Tfoot: case TagId::Thead:
          clearStackBackTo(isTableContext);
          insertHtmlElement(tok);
          mode_ = Mode::InTableBody;
          return Step::Done;
        case TagId::Td: case TagId::Th: case TagId::Tr:
          clearStackBackTo(isTableContext);
          // Missing levels are added one per pass. For a td directly in a table, this pass adds
          // the tbody, the table body rules add the tr, and the row rules insert the td itself.
          insertHtmlElement(syntheticStart(TagId::Tbody));
          mode_ = Mode::InTableBody;
          return Step::Reprocess;
        case TagId::Table:
          // A table start tag directly in a table closes the open one, and the tag is then handled
          // again, so the tables become siblings and do not nest.
          if (!inScope(TagId::Table, Bound::Table)) return Step::Done;
          popUntilName(TagId::Table);
          resetInsertionMode();
          return Step::Reprocess;
        case TagId::Style: case TagId::Script: case TagId::Template:
          return inHead(tok);
        case TagId::Input: {
          const NodeAttr* type = findAttr(tok.attrs, "type");
          // Only a hidden input may stay inside the table. One without a type, or with another
          // type, breaks out to the foster parenting path at the bottom.
          if (!type || !equalsIgnoringAsciiCase(type->value(), "hidden")) break;
          insertHtmlElement(tok);
          pop();
          return Step::Done;
        }
        case TagId::Form:
          // A form_ that is already set, or an open template, makes the tag a no-op. Otherwise the
          // form is inserted and popped at once, so it gets no children here, but form_ goes on
          // pointing at it and blocks a second form.
          if (hasOpen(TagId::Template) || form_) return Step::Done;
          form_ = insertHtmlElement(tok);
          pop();
          return Step::Done;
        default:
          break;
      }
      break;
    case TokenKind::EndTag:
      switch (tok.tag()) {
        case TagId::Table:
          if (!inScope(TagId::Table, Bound::Table)) return Step::Done;
          popUntilName(TagId::Table);
          resetInsertionMode();
          return Step::Done;
        // Dropped here so that they do not reach the in-body rules through the fallback below.
        case TagId::Body: case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Html:
        case TagId::Tbody: case TagId::Td: case TagId::Tfoot: case TagId::Th: case TagId::Thead: case TagId::Tr:
          return Step::Done;
        case TagId::Template:
          return inHead(tok);
        default:
          break;
      }
      break;
  }
  return inTableAnythingElse(tok);
}

// Anything else in table: the in-body rules with foster parenting.
Step TreeBuilder::inTableAnythingElse(Tok& tok) {
  // The flag must cover just this call. Left set, it would redirect insertions made for later
  // tokens too.
  fosterParenting_ = true;
  Step s = inBody(tok);
  fosterParenting_ = false;
  return s;
}

// Text in a table is handled whole: whitespace stays in the table, any other
// text goes through the in-body rules with foster parenting.
Step TreeBuilder::inTableText(Tok& tok) {
  std::string_view text = withoutNul(tok);
  const ElementRec* c = current();
  // A foreign current node gives Unknown, so it does not count as part of the table even if its
  // tag name matches.
  TagId t = c->ns() == Ns::Html ? tagOf(c) : TagId::Unknown;
  bool tableish = t == TagId::Table || t == TagId::Tbody || t == TagId::Tfoot || t == TagId::Thead || t == TagId::Tr;
  // The text is judged as one piece. Under a tr, "\n  " is inserted in place, while " x" goes
  // through the in-body rules with its leading space.
  if (tableish && allSpace(text)) {
    insertText(text);
    return Step::Done;
  }
  tok.data = text;
  return inTableAnythingElse(tok);
}

Step TreeBuilder::inCaption(Tok& tok) {
  // Returns false and changes nothing when no caption is in table scope; callers then ignore the
  // token. On success the formatting list is cleared back to the marker set when the caption was
  // opened.
  auto closeCaption = [&]() -> bool {
    if (!inScope(TagId::Caption, Bound::Table)) return false;
    generateImpliedEndTags();
    popUntilName(TagId::Caption);
    clearFormattingToMarker();
    mode_ = Mode::InTable;
    return true;
  };
  if (tok.kind == TokenKind::EndTag) {
    switch (tok.tag()) {
      case TagId::Caption:
        closeCaption();
        return Step::Done;
      case TagId::Table:
        // The caption is closed first, and the reprocessed tag then closes the table under the
        // in-table rules. A caption end tag, by contrast, is used up by the closing itself.
        return closeCaption() ? Step::Reprocess : Step::Done;
      case TagId::Body: case TagId::Col: case TagId::Colgroup: case TagId::Html: case TagId::Tbody:
      case TagId::Td: case TagId::Tfoot: case TagId::Th: case TagId::Thead: case TagId::Tr:
        return Step::Done;
      default:
        break;
    }
  } else if (tok.kind == TokenKind::StartTag) {
    switch (tok.tag()) {
      case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Tbody: case TagId::Td:
      case TagId::Tfoot: case TagId::Th: case TagId::Thead: case TagId::Tr:
        // These tags cannot live in a caption, so they end it and are handled again as children of
        // the table.
        return closeCaption() ? Step::Reprocess : Step::Done;
      default:
        break;
    }
  }
  // Everything else in a caption is ordinary body content, inserted without foster parenting.
  return inBody(tok);
}

Step TreeBuilder::inColumnGroup(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      if (insertLeadingSpace(tok)) return Step::Done;
      break;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Html: return inBody(tok);
        case TagId::Col:
          insertHtmlElement(tok);
          pop();
          return Step::Done;
        case TagId::Template: return inHead(tok);
        default: break;
      }
      break;
    case TokenKind::EndTag:
      switch (tok.tag()) {
        case TagId::Colgroup:
          // The current node can be a template instead: a col start tag in a template switches to
          // this mode without opening a colgroup. The end tag then has nothing to close.
          if (!currentIs(TagId::Colgroup)) return Step::Done;
          pop();
          mode_ = Mode::InTable;
          return Step::Done;
        // A col is popped as soon as it is inserted, so there is none to close.
        case TagId::Col: return Step::Done;
        case TagId::Template: return inHead(tok);
        default: break;
      }
      break;
    case TokenKind::EndOfInput:
      return inBody(tok);
  }
  // Other content ends the column group and is handled again in the table. When the current node
  // is not a colgroup, as in a template, the token is dropped, since a pop would remove the wrong
  // element.
  if (!currentIs(TagId::Colgroup)) return Step::Done;
  pop();
  mode_ = Mode::InTable;
  return Step::Reprocess;
}

// In table body: the steps shared by the table-level start tags and the
// "table" end tag. Without a tbody, thead or tfoot in table scope the token
// is ignored; otherwise the table body is closed and the token reprocessed
// in table.
Step TreeBuilder::leaveTableBody() {
  if (!inScope(TagId::Tbody, Bound::Table) && !inScope(TagId::Thead, Bound::Table) &&
      !inScope(TagId::Tfoot, Bound::Table)) {
    return Step::Done;
  }
  // The scope test above ensures that clearing stops at a table section, so the pop removes that
  // section and not a template or html.
  clearStackBackTo(isTableBodyContext);
  pop();
  mode_ = Mode::InTable;
  return Step::Reprocess;
}

Step TreeBuilder::inTableBody(Tok& tok) {
  if (tok.kind == TokenKind::StartTag) {
    switch (tok.tag()) {
      case TagId::Tr:
        // Closes whatever is still open above the section, so the new row becomes its direct
        // child.
        clearStackBackTo(isTableBodyContext);
        insertHtmlElement(tok);
        mode_ = Mode::InRow;
        return Step::Done;
      case TagId::Th: case TagId::Td:
        clearStackBackTo(isTableBodyContext);
        // A cell without a row gets a made-up tr and is then inserted by the row rules.
        insertHtmlElement(syntheticStart(TagId::Tr));
        mode_ = Mode::InRow;
        return Step::Reprocess;
      case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Tbody: case TagId::Tfoot:
      case TagId::Thead:
        return leaveTableBody();
      default:
        break;
    }
  } else if (tok.kind == TokenKind::EndTag) {
    switch (tok.tag()) {
      case TagId::Tbody: case TagId::Tfoot: case TagId::Thead:
        // The section named by the tag must itself be open: a thead end tag inside a tbody is
        // ignored and does not close the tbody.
        if (!inScope(tok.tag(), Bound::Table)) return Step::Done;
        clearStackBackTo(isTableBodyContext);
        pop();
        mode_ = Mode::InTable;
        return Step::Done;
      case TagId::Table:
        return leaveTableBody();
      case TagId::Body: case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Html:
      case TagId::Td: case TagId::Th: case TagId::Tr:
        return Step::Done;
      default:
        break;
    }
  }
  // The mode stays InTableBody for this call, so text, scripts and misplaced content are handled
  // as in a table without leaving the section.
  return inTable(tok);
}

Step TreeBuilder::inRow(Tok& tok) {
  // Closes the row and moves to InTableBody. Returns false, with the stack and mode unchanged,
  // when no tr is in table scope. Clearing comes before the pop so that the pop takes the tr
  // itself.
  auto closeRow = [&]() -> bool {
    if (!inScope(TagId::Tr, Bound::Table)) return false;
    clearStackBackTo(isRowContext);
    pop();
    mode_ = Mode::InTableBody;
    return true;
  };
  if (tok.kind == TokenKind::StartTag) {
    switch (tok.tag()) {
      case TagId::Th: case TagId::Td:
        clearStackBackTo(isRowContext);
        insertHtmlElement(tok);
        mode_ = Mode::InCell;
        // Keeps the cell's formatting elements apart from those outside. Both ways of closing a
        // cell clear back to this marker, so the two must stay paired.
        pushMarker();
        return Step::Done;
      case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Tbody: case TagId::Tfoot:
      case TagId::Thead: case TagId::Tr:
        // For a tr start tag the open row is closed, and the reprocessed tag opens the next one
        // under the table body rules.
        return closeRow() ? Step::Reprocess : Step::Done;
      default:
        break;
    }
  } else if (tok.kind == TokenKind::EndTag) {
    switch (tok.tag()) {
      case TagId::Tr:
        // The result does not matter: the end tag is used up whether or not there was a row to
        // close.
        closeRow();
        return Step::Done;
      case TagId::Table:
        // A table end tag takes three passes: this one closes the row, the table body rules close
        // the section, and the in-table rules close the table.
        return closeRow() ? Step::Reprocess : Step::Done;
      case TagId::Tbody: case TagId::Tfoot: case TagId::Thead:
        // The named section is checked before the row is touched. Otherwise a tfoot end tag in a
        // tbody would close the row and then be ignored.
        if (!inScope(tok.tag(), Bound::Table)) return Step::Done;
        return closeRow() ? Step::Reprocess : Step::Done;
      case TagId::Body: case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Html:
      case TagId::Td: case TagId::Th:
        return Step::Done;
      default:
        break;
    }
  }
  return inTable(tok);
}

// Close the cell: the open "td" or "th" and everything above it.
void TreeBuilder::closeCell() {
  // The loop keeps el before popping and tests it afterwards, so the cell itself leaves the stack
  // too. It accepts either tag because the tokens that lead here do not say whether a td or a th
  // is open. With no cell on the stack it would pop everything, so callers check the scope first.
  generateImpliedEndTags();
  while (!stack_.empty()) {
    ElementRec* el = current();
    pop();
    if (el->ns() == Ns::Html && (tagOf(el) == TagId::Td || tagOf(el) == TagId::Th)) break;
  }
  clearFormattingToMarker();
  mode_ = Mode::InRow;
}

Step TreeBuilder::inCell(Tok& tok) {
  if (tok.kind == TokenKind::EndTag) {
    switch (tok.tag()) {
      case TagId::Td: case TagId::Th:
        // The tag must match an open cell of its own kind: a th end tag inside a td is ignored.
        if (!inScope(tok.tag(), Bound::Table)) return Step::Done;
        generateImpliedEndTags();
        popUntilName(tok.tag());
        clearFormattingToMarker();
        mode_ = Mode::InRow;
        return Step::Done;
      case TagId::Body: case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Html:
        return Step::Done;
      case TagId::Table: case TagId::Tbody: case TagId::Tfoot: case TagId::Thead: case TagId::Tr:
        // Ignored unless the element it names is open in table scope. If it is, the cell closes
        // here and the reprocessed tag closes the outer levels through the row rules.
        if (!inScope(tok.tag(), Bound::Table)) return Step::Done;
        closeCell();
        return Step::Reprocess;
      default:
        break;
    }
  } else if (tok.kind == TokenKind::StartTag) {
    switch (tok.tag()) {
      case TagId::Caption: case TagId::Col: case TagId::Colgroup: case TagId::Tbody: case TagId::Td:
      case TagId::Tfoot: case TagId::Th: case TagId::Thead: case TagId::Tr:
        // Either kind of cell will do. For a second td start tag, the first cell is closed, the
        // mode becomes InRow, and the reprocessed tag opens the new cell as its sibling.
        if (!inScope(TagId::Td, Bound::Table) && !inScope(TagId::Th, Bound::Table)) return Step::Done;
        closeCell();
        return Step::Reprocess;
      default:
        break;
    }
  }
  // The rest of a cell's content is plain body content, so a nested table or a paragraph needs no
  // rule here.
  return inBody(tok);
}

}  // namespace document
// clang-format on
