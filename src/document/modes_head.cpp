// The insertion modes list tag names as the standard's rules group them,
// several case labels a line, which clang-format would put one a line.
// clang-format off
// Insertion modes initial, before html, before head, in head and after head.

#include "document/tree_builder.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace document {

namespace {

// Public identifier prefixes that put a document in quirks mode (lower case).
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// substr clamps the length, so an s shorter than the prefix yields a shorter piece that compares
// unequal. The comparison is exact, which is why callers lower the text first.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Returns s itself when it holds no upper case letter, so the result may point either at the
// caller's text or into the arena and must not outlive either one. "-//W3C//DTD HTML 3.2//EN" is
// copied and lowered, while "html" comes back untouched.
std::string_view asciiLower(std::string_view s, Arena& arena) {
  if (std::none_of(s.begin(), s.end(), base::isAsciiUpper)) return s;
  // At least one character was upper case to get here, so the size is not zero.
  char* buf = arena.makeArray<char>(s.size());
  for (size_t i = 0; i < s.size(); ++i) buf[i] = base::asciiLower(s[i]);
  return {buf, s.size()};
}

}  // namespace

// The first rule that matches decides. A well-formed html doctype with neither identifier passes
// every test and returns false, so it does not cause quirks mode.
bool isQuirksDoctype(const DoctypeParts& d, Arena& arena) {
  if (d.rawName != "html") return true;
  if (!d.wellFormed) return true;
  // An absent identifier becomes an empty view. The has flags, not emptiness, tell absent from
  // present but empty, and the HTML 4.01 rule below depends on that difference.
  std::string_view pub = d.hasPublic ? asciiLower(d.publicId, arena) : std::string_view{};
  std::string_view sys = d.hasSystem ? asciiLower(d.systemId, arena) : std::string_view{};
  if (d.hasPublic) {
    // These three must match whole. As a prefix, "html" would catch any identifier that merely
    // begins with it.
    if (pub == "-//w3o//dtd w3 html strict 3.0//en//" || pub == "-/w3c/dtd html 4.0 transitional/en" || pub == "html") {
      return true;
    }
    // The entries stop before the language part, so "-//w3c//dtd html 3.2//en" matches the entry
    // "-//w3c//dtd html 3.2//" whatever language follows.
    for (std::string_view p : kQuirksPublicPrefixes) {
      if (startsWith(pub, p)) return true;
    }
    // These two count only without a system identifier. "-//W3C//DTD HTML 4.01 Transitional//EN"
    // alone returns true; with a system identifier it goes on to the last test.
    if (!d.hasSystem && (startsWith(pub, "-//w3c//dtd html 4.01 frameset//") ||
                         startsWith(pub, "-//w3c//dtd html 4.01 transitional//"))) {
      return true;
    }
  }
  // Stands outside the public identifier block so that it also applies to a doctype that has only
  // a system identifier.
  if (d.hasSystem && sys == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return true;
  return false;
}

// Settles quirks_ before the mode is left: a doctype decides it through isQuirksDoctype, and any
// other significant token sets it to true and is handled again in before html. Whitespace and
// comments leave the mode as it is.
Step TreeBuilder::initial(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      // The trimmed view is stored back in the token, so a reprocessed token starts at its first
      // other character: "\n hi" goes on as "hi". Text that was all whitespace is dropped.
      tok.data.remove_prefix(leadingSpace(tok.data));
      if (tok.data.empty()) return Step::Done;
      break;
    case TokenKind::Comment:
      insertComment(tok.data, doc_.root);
      return Step::Done;
    case TokenKind::Doctype: {
      DoctypeParts d = splitDoctype(tok.data);
      // Copies the name only when it differs from the raw spelling; otherwise the raw view serves
      // as it is.
      DocNode* n = builder_.createNode(NodeKind::Doctype, d.name == d.rawName ? d.rawName : builder_.copy(d.name));
      // Filled from the front, with count as the used length. A doctype with only a system
      // identifier puts it in ids[0] and passes one attribute; with neither, the range is empty.
      NodeAttr ids[2];
      size_t count = 0;
      if (d.hasPublic) ids[count++] = NodeAttr::make(AttrNs::None, "public", d.publicId, doc_.arena);
      if (d.hasSystem) ids[count++] = NodeAttr::make(AttrNs::None, "system", d.systemId, doc_.arena);
      builder_.addAttributes(n, {ids, count});
      builder_.append(doc_.root, n);
      quirks_ = isQuirksDoctype(d, doc_.arena);
      mode_ = Mode::BeforeHtml;
      return Step::Done;
    }
    case TokenKind::StartTag:
    case TokenKind::EndTag:
    case TokenKind::EndOfInput:
      break;
  }
  quirks_ = true;
  mode_ = Mode::BeforeHtml;
  return Step::Reprocess;
}

// Both ways out append an html element to the root and push it, so later modes find an open
// element. After body relies on this when it uses stack_[0] as the parent of comments.
Step TreeBuilder::beforeHtml(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::Comment: insertComment(tok.data, doc_.root); return Step::Done;
    case TokenKind::Text:
      tok.data.remove_prefix(leadingSpace(tok.data));
      if (tok.data.empty()) return Step::Done;
      break;
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) {
        ElementRec* el = createElement(tok, Ns::Html);
        builder_.append(doc_.root, el);
        push(el);
        mode_ = Mode::BeforeHead;
        return Step::Done;
      }
      break;
    case TokenKind::EndTag:
      // These four end tags imply the missing elements; other end tags vanish. A br end tag here
      // builds html, then head, then body, being reprocessed at each step until it reaches the
      // in-body rules.
      if (!isOneOf(tok.tag(), {TagId::Head, TagId::Body, TagId::Html, TagId::Br})) return Step::Done;
      break;
    case TokenKind::EndOfInput:
      break;
  }
  // The token has not been used yet: html is made up for it, and Reprocess hands the same token to
  // before head.
  ElementRec* el = createElement(syntheticStart(TagId::Html), Ns::Html);
  builder_.append(doc_.root, el);
  push(el);
  mode_ = Mode::BeforeHead;
  return Step::Reprocess;
}

// Sets head_ on both ways out, from the tag or from a made-up one. After head needs that pointer
// to put the head back on the stack.
Step TreeBuilder::beforeHead(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      tok.data.remove_prefix(leadingSpace(tok.data));
      if (tok.data.empty()) return Step::Done;
      break;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      if (tok.tag() == TagId::Html) return inBody(tok);
      if (tok.tag() == TagId::Head) {
        head_ = insertHtmlElement(tok);
        mode_ = Mode::InHead;
        return Step::Done;
      }
      break;
    case TokenKind::EndTag:
      if (!isOneOf(tok.tag(), {TagId::Head, TagId::Body, TagId::Html, TagId::Br})) return Step::Done;
      break;
    case TokenKind::EndOfInput:
      break;
  }
  // End of input also arrives here, so an empty document still gets a head, and a body once after
  // head has run.
  head_ = insertHtmlElement(syntheticStart(TagId::Head));
  mode_ = Mode::InHead;
  return Step::Reprocess;
}

// Other modes borrow these rules for tags such as script and template. The code at the bottom pops
// the current node as the head, so a borrowed call must pass a token that returns from one of the
// cases, or the wrong element would be popped.
Step TreeBuilder::inHead(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      if (insertLeadingSpace(tok)) return Step::Done;
      break;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Html: return inBody(tok);
        case TagId::Base: case TagId::Basefont: case TagId::Bgsound: case TagId::Link: case TagId::Meta:
          // These elements take no content. Without the immediate pop, whatever follows would
          // become their child.
          insertHtmlElement(tok);
          pop();
          return Step::Done;
        case TagId::Title:
        case TagId::Noscript:  // scripting is enabled: raw text
        case TagId::Noframes:
        case TagId::Style:
        case TagId::Script:
          insertRawTextElement(tok);
          return Step::Done;
        case TagId::Template:
          // A template start tag meeting SVG or MathML content ends tree
          // construction: the tree stays as built so far.
          if (foreignOpen_ > 0) return Step::Stop;
          // Opening a template adds a stack entry, a formatting marker and a template mode. The
          // end tag below removes all three, so a change to one side needs the matching change on
          // the other.
          insertHtmlElement(tok);
          pushMarker();
          framesetOk_ = false;
          mode_ = Mode::InTemplate;
          templateModes_.push_back(Mode::InTemplate);
          return Step::Done;
        case TagId::Head:
          return Step::Done;
        default:
          break;
      }
      break;
    case TokenKind::EndTag:
      switch (tok.tag()) {
        case TagId::Head:
          pop();
          mode_ = Mode::AfterHead;
          return Step::Done;
        case TagId::Body: case TagId::Html: case TagId::Br:
          break;
        case TagId::Template:
          // With no template open the tag is ignored before anything is popped, since the steps
          // below assume one is there to pop to.
          if (!hasOpen(TagId::Template)) return Step::Done;
          generateImpliedEndTagsThoroughly();
          popUntilName(TagId::Template);
          clearFormattingToMarker();
          // Must come before resetInsertionMode. By the standard's reset steps an open template
          // takes its mode from the top entry, so with nested templates a late pop would give the
          // outer one the inner one's mode.
          if (!templateModes_.empty()) templateModes_.pop_back();
          resetInsertionMode();
          return Step::Done;
        default:
          return Step::Done;
      }
      break;
    case TokenKind::EndOfInput:
      break;
  }
  pop();  // the head element
  mode_ = Mode::AfterHead;
  return Step::Reprocess;
}

Step TreeBuilder::afterHead(Tok& tok) {
  switch (tok.kind) {
    case TokenKind::Text:
      if (insertLeadingSpace(tok)) return Step::Done;
      break;
    case TokenKind::Comment: insertComment(tok.data); return Step::Done;
    case TokenKind::Doctype: return Step::Done;
    case TokenKind::StartTag:
      switch (tok.tag()) {
        case TagId::Html: return inBody(tok);
        case TagId::Body:
          insertHtmlElement(tok);
          // A written body tag rules out a later frameset. The body made up at the end of this
          // method leaves the flag alone.
          framesetOk_ = false;
          mode_ = Mode::InBody;
          return Step::Done;
        case TagId::Frameset:
          insertHtmlElement(tok);
          mode_ = Mode::InFrameset;
          return Step::Done;
        case TagId::Base: case TagId::Basefont: case TagId::Bgsound: case TagId::Link: case TagId::Meta:
        case TagId::Noframes: case TagId::Script: case TagId::Style: case TagId::Template: case TagId::Title: {
          // The head goes back on the stack while the in-head rules run.
          push(head_);
          Step s = inHead(tok);
          // inHead may leave an element open above the head, so the head is removed by position
          // and not by pop(). After a template start tag the stack html, head, template becomes
          // html, template. The test skips a head that is no longer on the stack.
          if (head_->stackPos() >= 0) removeFromStack(head_->stackPos());
          return s;
        }
        case TagId::Head:
          return Step::Done;
        default:
          break;
      }
      break;
    case TokenKind::EndTag:
      switch (tok.tag()) {
        // Needs no head on the stack: for this tag inHead either closes an open template or
        // ignores the token.
        case TagId::Template: return inHead(tok);
        case TagId::Body: case TagId::Html: case TagId::Br: break;
        default: return Step::Done;
      }
      break;
    case TokenKind::EndOfInput:
      break;
  }
  // Content, a body, html or br end tag, or end of input arrives here. The body is made up and the
  // token then goes to the in-body rules.
  insertHtmlElement(syntheticStart(TagId::Body));
  mode_ = Mode::InBody;
  return Step::Reprocess;
}

}  // namespace document
// clang-format on
