#pragma once
// TreeBuilder: the tree-construction stage of the HTML parser. It asks the
// TokenStream for one token at a time and builds the DocNode tree through a
// DocBuilder. Internal to the document module; parseDocument is the entry.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/big_memory.hpp"
#include "document/doc_builder.hpp"
#include "document/dom.hpp"
#include "document/tag.hpp"
#include "document/token.hpp"
#include "document/tokenizer.hpp"

namespace document {

// The insertion modes. "In head noscript" is never entered, since scripting
// counts as enabled, and "in table text" does not exist: text in tables is
// handled whole by the table rules.
enum class Mode : uint8_t {
  Initial,
  BeforeHtml,
  BeforeHead,
  InHead,
  AfterHead,
  InBody,
  Text,
  InTable,
  InCaption,
  InColumnGroup,
  InTableBody,
  InRow,
  InCell,
  InSelect,
  InSelectInTable,
  InTemplate,
  AfterBody,
  InFrameset,
  AfterFrameset,
  AfterAfterBody,
  AfterAfterFrameset,
};

// What the driver does after a rule has handled a token.
enum class Step : uint8_t {
  Done,       // the token is consumed
  Reprocess,  // run the token (possibly changed) through the dispatcher again
  Stop,       // tree construction has ended
};

// A name the tree builder interned: shared by the elements that have it,
// with the number the builder gave the token name it came from (so an SVG
// element written "foreignobject" and stored as "foreignObject" keeps the
// number of "foreignobject").
struct InternedName : NodeName {
  uint32_t number;
};

// Every element the tree builder makes is this record: the element's node
// with the builder's own state after it, so a DocNode* of an element
// converts back to its record.
struct ElementRec : ParentNode {
  // As DocNode's, without asking the kind: a record is always an element.
  Ns ns() const { return storedNs(); }
  TagId tag() const { return storedTag(); }

  // The number of the element's lower-case token name: its TagId for the
  // names of the tag table, a later number for other names.
  uint32_t name() const {
    const NodeName* n = storedName();
    return n != nullptr ? static_cast<const InternedName*>(n)->number : static_cast<uint32_t>(storedTag());
  }
  // The name as stored, for a copy of the element.
  const NodeName* sharedName() const { return storedName(); }

  // The index on the stack of open elements, -1 when not open.
  int32_t stackPos() const { return static_cast<int32_t>(state_ & ~kFormattingBit) - 1; }
  void setStackPos(int32_t pos) { state_ = (state_ & kFormattingBit) | static_cast<uint32_t>(pos + 1); }
  // Whether it is on the list of active formatting elements.
  bool inFormatting() const { return (state_ & kFormattingBit) != 0; }
  void setInFormatting(bool on) { state_ = on ? state_ | kFormattingBit : state_ & ~kFormattingBit; }

 private:
  static constexpr uint32_t kFormattingBit = 1u << 31;
  uint32_t state_ = 0;  // the stack index plus one, and the formatting bit
};
static_assert(sizeof(ElementRec) == 40);

// The TagId of a name's number: the number itself for the names of the tag
// table, Unknown for other names.
constexpr TagId tagOfName(uint32_t name) { return name < kTagCount ? static_cast<TagId>(name) : TagId::Unknown; }

// The TagId of an element's lower-case token name, which the rules go by (an
// SVG element stored as "foreignObject" has TagId::Foreignobject here, while
// its tag() is that of the stored name).
inline TagId tagOf(const ElementRec* el) { return tagOfName(el->name()); }

// The token being processed, with its interned name. The rules go by
// `name` (which some of them change, as "image" becomes "img"), not by the
// token's own id.
struct Tok : Token {
  uint32_t name = 0;

  // The TagId of `name`; Unknown for other names.
  TagId tag() const { return tagOfName(name); }
};

// The formatting elements (a, b, big, code, em, font, i, nobr, s, small,
// strike, strong, tt, u), numbered in that order; kFormattingNames for any
// other name.
inline constexpr uint32_t kFormattingNames = 14;
uint32_t formattingIndex(uint32_t name);

// The stack searches that stop at a kind of element: the scopes of the
// standard plus a few boundaries that make other searches constant-time.
enum class Bound : uint8_t {
  Default,    // "in scope"
  ListItem,   // "in list item scope"
  Button,     // "in button scope"
  Table,      // "in table scope"
  Select,     // "in select scope"
  Special,    // any special element
  SpecialLi,  // a special element other than address, div and p
  Html,       // any HTML element
  Reset,      // an element that decides "reset the insertion mode appropriately"
};
inline constexpr int kBoundCount = 9;

// One entry of the stack of open elements. For each Bound it records the
// index of the topmost boundary element at or below it, and for its name the
// index of the previous open element with that name, so scope checks never
// walk the stack.
struct OpenEntry {
  ElementRec* el = nullptr;
  int32_t prevHtml = -1;  // previous HTML element with the same name
  int32_t prevAny = -1;   // previous element of any namespace with the same name
  int32_t bound[kBoundCount] = {};
};

// The stack of open elements as a list of fixed-size blocks: it grows
// without copying what it holds, so a very deep stack costs its size once.
class OpenStack {
 public:
  OpenStack() = default;
  OpenStack(const OpenStack&) = delete;
  OpenStack& operator=(const OpenStack&) = delete;
  ~OpenStack() {
    if (!blocks_.empty()) std::free(blocks_[0]);
    for (size_t i = 1; i < blocks_.size(); ++i) base::unmapBig(blocks_[i], kBlockBytes);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  OpenEntry& operator[](size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
  const OpenEntry& operator[](size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
  OpenEntry& back() { return (*this)[size_ - 1]; }
  const OpenEntry& back() const { return (*this)[size_ - 1]; }
  // Appends an entry whose fields the caller fills in, and returns it.
  OpenEntry& grow() {
    if (size_ == firstCapacity_ && size_ < kBlock) {
      // The first block grows by doubling up to a whole block, so a small
      // document never asks for a large one.
      const size_t capacity = firstCapacity_ == 0 ? kFirstBlock : firstCapacity_ * 2;
      void* p = std::realloc(blocks_.empty() ? nullptr : blocks_[0], sizeof(OpenEntry) * capacity);
      if (!p) throw std::bad_alloc();
      if (blocks_.empty()) blocks_.push_back(nullptr);
      blocks_[0] = static_cast<OpenEntry*>(p);
      firstCapacity_ = capacity;
    } else if ((size_ >> kShift) == blocks_.size()) {
      // Later blocks, for deep documents, straight from the system.
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(static_cast<OpenEntry*>(base::mapBig(kBlockBytes)));
    }
    return (*this)[size_++];
  }
  void push_back(const OpenEntry& e) {
    const OpenEntry copy = e;  // `e` may lie in a block that grow() moves
    grow() = copy;
  }
  void pop_back() { --size_; }
  // Removes entry `pos`, moving the later ones down.
  void erase(size_t pos) {
    for (size_t i = pos; i + 1 < size_; ++i) (*this)[i] = (*this)[i + 1];
    --size_;
  }
  // Inserts `e` at `pos`, moving the later ones up.
  void insert(size_t pos, const OpenEntry& e) {
    push_back(e);
    for (size_t i = size_ - 1; i > pos; --i) (*this)[i] = (*this)[i - 1];
    (*this)[pos] = e;
  }

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kBlock = size_t{1} << kShift;
  static constexpr size_t kBlockBytes = kBlock * sizeof(OpenEntry);
  static constexpr size_t kFirstBlock = 64;
  static_assert(kBlock % kFirstBlock == 0);
  std::vector<OpenEntry*> blocks_;
  // Entries the first block has room for (it ends at kBlock).
  size_t firstCapacity_ = 0;
  size_t size_ = 0;
};

class TreeBuilder {
 public:
  // Builds into `doc` (its root must be null) from the tokens of `text`.
  TreeBuilder(std::string_view text, Document& doc);
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // Processes every token up to the end of input, or until tree construction
  // ends early. Afterwards doc.root holds the tree.
  void run();
  // The same, telling `consumed` (may be null) now and then how many bytes
  // of the text are tokenized, and giving up when `stop` (may be null) is
  // found set: returns false then, and the tree is incomplete.
  bool run(std::atomic<size_t>* consumed, const std::atomic<bool>* stop);

  // For tests: when set, the builder's indexes (scope boundaries, name
  // chains, stack positions, Noah's Ark counts) are checked against a plain
  // recomputation after every token; invariantFailures() counts the tokens
  // after which they disagreed.
  void setCheckInvariants(bool on) { checkInvariants_ = on; }
  int invariantFailures() const { return invariantFailures_; }

 private:
  bool invariantsHold() const;
  // Driver.
  void process(Tok& tok);
  bool useForeignRules(const Tok& tok) const;
  Step runMode(Mode mode, Tok& tok);

  // Insertion modes (modes_head.cpp).
  Step initial(Tok& tok);
  Step beforeHtml(Tok& tok);
  Step beforeHead(Tok& tok);
  Step inHead(Tok& tok);
  Step afterHead(Tok& tok);
  // modes_body.cpp
  Step inBody(Tok& tok);
  Step inBodyStart(Tok& tok);
  // The in-body rules for start tags, one per group of tag names that the
  // rules treat alike (inBodyStart lists the names of each group).
  Step inBodyStartHtml(Tok& tok);
  Step inBodyStartBody(Tok& tok);
  Step inBodyStartFrameset(Tok& tok);
  Step inBodyStartHeading(Tok& tok);
  Step inBodyStartPre(Tok& tok);
  Step inBodyStartForm(Tok& tok);
  Step inBodyStartListItem(Tok& tok);
  Step inBodyStartButton(Tok& tok);
  Step inBodyStartA(Tok& tok);
  Step inBodyStartNobr(Tok& tok);
  Step inBodyStartApplet(Tok& tok);
  Step inBodyStartTable(Tok& tok);
  Step inBodyStartVoid(Tok& tok);
  Step inBodyStartHr(Tok& tok);
  Step inBodyStartXmp(Tok& tok);
  Step inBodyStartSelect(Tok& tok);
  Step inBodyStartOption(Tok& tok);
  Step inBodyStartForeign(Tok& tok);
  Step inBodyEnd(Tok& tok);
  Step inBodyEndForm();
  Step inBodyEndHeading();
  Step inBodyText(Tok& tok);
  Step textMode(Tok& tok);
  // Whether the second element on the stack is an HTML body element.
  bool bodyIsSecond() const;
  // Closes a p element when one is in button scope.
  void closePInButtonScope();
  // Inserts an HTML element for `tok` and pops it at once.
  void insertVoidElement(const Tok& tok);
  // Reconstructs the active formatting elements, inserts an HTML element
  // for `tok` and pushes it onto their list.
  void insertFormattingElement(const Tok& tok);
  // The end tag `tok` of a formatting element: the adoption agency
  // algorithm, or the rule for any other end tag when that does not apply.
  void formattingEndTag(const Tok& tok);
  void anyOtherEndTagInBody(const Tok& tok);
  bool adoptionAgency(const Tok& tok);
  // modes_table.cpp
  Step inTable(Tok& tok);
  Step inTableText(Tok& tok);
  Step inTableAnythingElse(Tok& tok);
  Step inCaption(Tok& tok);
  Step inColumnGroup(Tok& tok);
  Step inTableBody(Tok& tok);
  Step leaveTableBody();
  Step inRow(Tok& tok);
  Step inCell(Tok& tok);
  void closeCell();
  void clearStackBackTo(bool (*stop)(TagId));
  // modes_other.cpp
  Step inSelect(Tok& tok);
  Step inSelectInTable(Tok& tok);
  Step inTemplate(Tok& tok);
  Step afterBody(Tok& tok);
  Step inFrameset(Tok& tok);
  Step afterFrameset(Tok& tok);
  Step afterAfterBody(Tok& tok);
  Step afterAfterFrameset(Tok& tok);
  // foreign.cpp
  Step foreignContent(Tok& tok);
  void adjustForeignAttributes(Tok& tok, Ns ns);

  // The number of a tag name that has no TagId: kTagCount and up, in the
  // order of first sight.
  uint32_t internName(std::string_view name);

  // Elements and insertion.
  // A new element for a start tag (or its copy) in `ns`, with the name
  // `*adjusted` instead of the token's when given.
  ElementRec* createElement(const Tok& tok, Ns ns, const std::string_view* adjusted = nullptr);
  struct Place {
    DocNode* parent;
    DocNode* before;  // null: after the last child
  };
  Place appropriatePlace(DocNode* overrideTarget = nullptr) const;
  ElementRec* cloneElement(const ElementRec* el);
  ElementRec* insertElement(const Tok& tok, Ns ns, const std::string_view* adjusted = nullptr);
  ElementRec* insertElement(ElementRec* el);
  ElementRec* insertHtmlElement(const Tok& tok) { return insertElement(tok, Ns::Html); }
  void insertText(std::string_view text);
  // In head, after head and in column group: the token's leading whitespace
  // is inserted as text and dropped from it; true when nothing remains.
  bool insertLeadingSpace(Tok& tok);
  void insertComment(std::string_view text, DocNode* parent = nullptr);
  void insertRawTextElement(const Tok& tok);

  // The stack of open elements.
  void push(ElementRec* el);
  void pop();
  void popUntilName(TagId tag);          // pops until an HTML element named tag has been popped
  void popUntilElement(ElementRec* el);  // pops until el has been popped
  void removeFromStack(int32_t pos);
  void insertIntoStack(int32_t pos, ElementRec* el);
  void replaceInStack(int32_t pos, ElementRec* el);
  void unwindTo(int32_t pos);
  void rewindFrom(int32_t pos);
  void linkEntry(int32_t i, OpenEntry& e);
  static bool isBoundary(Bound b, const ElementRec* el);
  static bool isBoundary(Bound b, Ns ns, TagId tag);
  uint32_t boundaryMask(const ElementRec* el) const;
  int32_t top() const { return static_cast<int32_t>(stack_.size()) - 1; }
  ElementRec* current() const { return current_; }
  bool currentIs(TagId tag) const;
  int32_t topBound(Bound b) const { return stack_.empty() ? -1 : stack_.back().bound[static_cast<int>(b)]; }
  int32_t lastHtml(uint32_t name) const { return name < lastHtml_.size() ? lastHtml_[name] : -1; }
  int32_t lastHtml(TagId tag) const { return lastHtml(static_cast<uint32_t>(tag)); }
  bool inScope(TagId tag, Bound b) const;
  bool nameInScope(uint32_t name, Bound b) const;
  bool elementInScope(const ElementRec* el, Bound b) const;
  bool hasOpen(TagId tag) const { return lastHtml(tag) >= 0; }
  void generateImpliedEndTags(TagId except = TagId::Unknown);
  void generateImpliedEndTagsThoroughly();
  void closePElement();
  void resetInsertionMode();

  // The list of active formatting elements (null entries are markers).
  void pushFormatting(ElementRec* el);
  void pushMarker();
  static uint64_t identity(const ElementRec* el);
  // Counts the entry at `pos` in (delta 1) or out of (delta -1) its stretch.
  void countFormatting(size_t pos, int delta);
  void clearFormattingToMarker();
  void removeFromFormatting(ElementRec* el);
  // Inserts `el` at position `pos` (at least 1), in the stretch of the
  // entry before it.
  void insertFormatting(size_t pos, ElementRec* el);
  // Puts `el`, a copy of the entry at `pos`, in its place.
  void replaceFormatting(size_t pos, ElementRec* el);
  // The position of `el` in the list, or its size when it is not there.
  size_t formattingPos(const ElementRec* el) const;
  void reconstructFormatting();
  ElementRec* formattingAfterMarker(uint32_t name) const;

  // Integration points.
  static bool isMathTextIntegrationPoint(const ElementRec* el);
  static bool isHtmlIntegrationPoint(const ElementRec* el);

  // Text helpers.
  // The text of `tok` without its NUL bytes, or with each replaced by U+FFFD.
  std::string_view withoutNul(const Tok& tok);
  std::string_view nulToReplacement(const Tok& tok);
  // `text` less a leading newline when it is to be the first child of an
  // HTML element named `a` or `b`.
  std::string_view dropLeadingNewline(std::string_view text, TagId a, TagId b);
  void setMode(Mode m) { mode_ = m; }

  static ElementRec* rec(DocNode* n) { return static_cast<ElementRec*>(n); }

  Document& doc_;
  DocBuilder builder_;
  TokenStream tokens_;
  OpenStack stack_;
  ElementRec* current_ = nullptr;  // the top of stack_, kept at hand
  // An entry of the list: the element (null for a marker) and its identity
  // for Noah's Ark, once worked out (see Stretch).
  struct FmtEntry {
    ElementRec* el;
    uint64_t id;
  };
  std::vector<FmtEntry> fmt_;
  // For Noah's Ark, per stretch of the list between markers (the first
  // before any marker): how many entries have each of the fourteen
  // formatting element names; for a name with three or more entries the
  // identity (name and attributes) of each of its entries is worked out, and
  // how many entries have each identity is counted. Below three entries of a
  // name no three of them can be equal, so identities are not needed.
  struct Stretch {
    uint32_t named[kFormattingNames] = {};
    uint32_t exact = 0;  // one bit per name whose identities are worked out
    std::unordered_map<uint64_t, uint32_t> counts;
  };
  std::vector<Stretch> noah_{1};
  std::vector<size_t> markerPos_;  // where the markers stand in fmt_
  // The stretch that holds position `pos` of the list.
  Stretch& stretchOf(size_t pos);
  uint16_t htmlBoundaryMask_[kTagCount] = {};  // boundaryMask of each HTML TagId (Unknown for other names)
  std::vector<int32_t> lastHtml_;
  std::vector<int32_t> lastAny_;
  std::unordered_map<std::string_view, uint32_t> names_;
  // For each name without a TagId (by its number less kTagCount), the view
  // its elements share; null until an element has it.
  std::vector<const InternedName*> storedNames_;
  // The SVG names with their capitals (by their entry in the adjustment
  // table), interned as they are first used.
  std::unordered_map<const std::string_view*, const InternedName*> adjustedNames_;
  const InternedName* internedName(std::string_view text, uint32_t number);
  std::vector<Mode> templateModes_;
  Mode mode_ = Mode::Initial;
  Mode originalMode_ = Mode::Initial;
  ElementRec* head_ = nullptr;
  ElementRec* form_ = nullptr;
  int32_t foreignOpen_ = 0;  // SVG and MathML elements on the stack
  bool framesetOk_ = true;
  bool fosterParenting_ = false;
  bool quirks_ = false;
  bool stopped_ = false;
  bool checkInvariants_ = false;
  int invariantFailures_ = 0;
};

// The whitespace bytes of the tree builder: tab, LF, FF, CR and space.
using base::isHtmlSpace;

// The length of the leading whitespace of `s`.
inline size_t leadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isHtmlSpace(s[i])) ++i;
  return i;
}

// Whether `s` is all whitespace (true for an empty text).
inline bool allSpace(std::string_view s) { return leadingSpace(s) == s.size(); }

// A start tag token for `tag` without attributes, as the rules insert
// implied elements.
inline Tok syntheticStart(TagId tag) {
  Tok t;
  t.kind = TokenKind::StartTag;
  t.data = kTagNames[static_cast<uint32_t>(tag)];
  t.name = static_cast<uint32_t>(tag);
  return t;
}

// An end tag token for `tag`, as the rules run end tags the input did not
// hold.
inline Tok syntheticEnd(TagId tag) {
  Tok t = syntheticStart(tag);
  t.kind = TokenKind::EndTag;
  return t;
}

// Whether `t` is one of `list`.
inline bool isOneOf(TagId t, std::initializer_list<TagId> list) {
  for (TagId x : list) {
    if (x == t) return true;
  }
  return false;
}

// Whether a doctype puts the document in quirks mode.
bool isQuirksDoctype(const DoctypeParts& d, Arena& arena);

// The value of the first attribute named `key`, or null when there is none.
const NodeAttr* findAttr(std::span<const NodeAttr> attrs, std::string_view key);

using base::equalsIgnoringAsciiCase;

}  // namespace document
