#include "selector/accepts.hpp"

#include <re2/re2.h>

#include <string.h>

#include <algorithm>
#include <deque>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "selector/nth.hpp"
#include "selector/read_ahead.hpp"
#include "selector/text_fold.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

constexpr uint32_t kNoIndex = UINT32_MAX;

// ":contains" texts up to this length are found by one walk that keeps
// only the last few bytes of the text before each node; longer ones are
// searched in the whole lower-cased document text, so that the work per
// text node stays small.
constexpr size_t kStreamedText = 64;

// Node identity to pre-order number: open addressing over pointers.
class NodeIndex {
 public:
  void reset(size_t count) {
    size_t cap = 16;
    while (cap < count * 2) cap *= 2;
    keys_.assign(cap, nullptr);
    values_.assign(cap, kNoIndex);
    mask_ = cap - 1;
  }

  void insert(const DocNode* node, uint32_t value) {
    size_t i = slot(node);
    while (keys_[i] != nullptr) i = (i + 1) & mask_;
    keys_[i] = node;
    values_[i] = value;
  }

  uint32_t find(const DocNode* node) const {
    if (keys_.empty()) return kNoIndex;
    size_t i = slot(node);
    while (keys_[i] != nullptr) {
      if (keys_[i] == node) return values_[i];
      i = (i + 1) & mask_;
    }
    return kNoIndex;
  }

 private:
  size_t slot(const DocNode* node) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 4;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask_;
  }

  std::vector<const DocNode*> keys_;
  std::vector<uint32_t> values_;
  size_t mask_ = 0;
};

// The result of matching part of a chain, as in the classic right-to-left
// matcher: a failure says how far the search may give up. FailSiblings: no
// earlier sibling can do better; FailComplete: no higher ancestor can.
enum class Outcome : uint8_t { Match, FailLocal, FailSiblings, FailComplete, Pending };

// Whether `needle` occurs in `hay`; linear in both (glibc's memmem uses the
// two-way algorithm), whatever the texts.
bool containsBytes(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// Appends every start of `needle` in `hay`, overlapping ones included, in
// increasing order. Short needles are searched directly; long ones with the
// Knuth-Morris-Pratt automaton, so that repetitive texts stay linear.
void findAll(std::string_view hay, std::string_view needle, std::vector<size_t>& out) {
  const size_t m = needle.size();
  if (m <= 8) {
    for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + 1)) out.push_back(p);
    return;
  }
  std::vector<size_t> border(m, 0);  // longest proper border of needle[0..i]
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  for (size_t i = 0, k = 0; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = border[k - 1];
    if (hay[i] == needle[k]) ++k;
    if (k == m) {
      out.push_back(i + 1 - m);
      k = border[k - 1];
    }
  }
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the first `want` bytes of `text`, moved past the rest of a
// UTF-8 sequence cut there: lower-casing that prefix gives a prefix of the
// lower-cased text.
size_t cutAfter(std::string_view text, size_t want) {
  size_t at = std::min(want, text.size());
  while (at < text.size() && isContinuationByte(text[at])) ++at;
  return at;
}

// `from`, moved forward to the start of a character: lower-casing from
// there gives a suffix of the lower-cased text.
size_t cutBefore(std::string_view text, size_t from) {
  while (from < text.size() && isContinuationByte(text[from])) ++from;
  return from;
}

// A byte of a lower-cased ":contains" text that the raw text of a node must
// hold, in one of at most two forms, for its lower-cased form to hold the
// text. Lower-case mapping takes no character outside ASCII to an ASCII
// byte other than "i" (from U+0130) and "k" (from U+212A), so any other
// ASCII byte of the text comes from itself or its upper-case letter.
struct TextProbe {
  bool active = false;
  char lower = 0;
  char upper = 0;

  bool mayHold(std::string_view raw) const {
    if (!active) return true;
    if (memchr(raw.data(), lower, raw.size()) != nullptr) return true;
    return upper != 0 && memchr(raw.data(), upper, raw.size()) != nullptr;
  }

  // Whether lower-cased `hay` holds `text`, whose probe byte is at
  // text[at]: candidates are found by the rare probe byte rather than by
  // the text's first byte.
  bool holds(std::string_view hay, std::string_view text, size_t at) const {
    if (!active) return hay.find(text) != std::string_view::npos;
    const size_t m = text.size();
    for (size_t from = at; from < hay.size();) {
      const void* hit = memchr(hay.data() + from, lower, hay.size() - from);
      if (hit == nullptr) return false;
      const size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - hay.data());
      if (pos - at + m <= hay.size() && memcmp(hay.data() + pos - at, text.data(), m) == 0) return true;
      from = pos + 1;
    }
    return false;
  }
};

TextProbe probeFor(std::string_view text) {
  // Letters from rare to common in running text, without i and k.
  constexpr std::string_view kLetters = "zqxjvwbygfpmhucdlsrtnoae";
  for (char c : kLetters) {
    if (text.find(c) != std::string_view::npos) return {true, c, static_cast<char>(c - 32)};
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && !base::isAsciiAlpha(c) && c != ' ') return {true, c, 0};
  }
  return {};
}


// Whether `value`, cut at white space, has a piece equal to `piece`. Every
// stretch before a cut character is a piece (empty ones too); the rest after
// the last cut character is a piece when it is not empty.
bool hasPiece(std::string_view value, std::string_view piece) {
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (base::isHtmlSpace(value[i])) {
      if (value.substr(start, i - start) == piece) return true;
      start = i + 1;
    }
  }
  return start < value.size() && value.substr(start) == piece;
}

bool hasAttr(const DocNode& n, std::string_view key) {
  for (const document::NodeAttr& a : n.attributes()) {
    if (a.key() == key) return true;
  }
  return false;
}

bool isOneOf(const DocNode& n, std::initializer_list<std::string_view> names) {
  if (n.kind() != NodeKind::Element) return false;
  for (std::string_view name : names) {
    if (n.data() == name) return true;
  }
  return false;
}

// A control is inside a disabled fieldset unless it sits within that
// fieldset's first legend child.
bool insideDisabledFieldset(const DocNode& n) {
  const DocNode* x = &n;
  while (x->parent() != nullptr) {
    const DocNode* p = x->parent();
    if (p->isElement("fieldset") && hasAttr(*p, "disabled")) {
      bool firstLegend = false;
      if (x->isElement("legend")) {
        firstLegend = true;
        for (const DocNode* s = x->prevSibling(); s != nullptr; s = s->prevSibling()) {
          if (s->isElement("legend")) {
            firstLegend = false;
            break;
          }
        }
      }
      if (!firstLegend) return true;
    }
    x = p;
  }
  return false;
}

// Some value of the attribute `key` passes `pred`.
template <typename Pred>
bool anyValue(const DocNode& n, std::string_view key, Pred pred) {
  for (const document::NodeAttr& a : n.attributes()) {
    if (a.key() == key && pred(a.value())) return true;
  }
  return false;
}

// Tests that look beyond the node's own tag and attributes run after the
// cheap ones; no test has side effects, so the order does not change results.
bool isCostly(TestKind k) {
  switch (k) {
    case TestKind::Not:
    case TestKind::Has:
    case TestKind::HasChild:
    case TestKind::TextContains:
    case TestKind::TextRegex:
    case TestKind::Lang:
    case TestKind::Nth:
    case TestKind::OnlyChild:
      return true;
    case TestKind::Tag:
    case TestKind::Id:
    case TestKind::Class:
    case TestKind::Attr:
    case TestKind::Input:
    case TestKind::Empty:
    case TestKind::Root:
    case TestKind::Link:
    case TestKind::Enabled:
    case TestKind::Disabled:
    case TestKind::Checked:
    case TestKind::Never:
      return false;
  }
  return true;
}

}  // namespace

struct MatchContext::State {
  struct Frame {
    size_t compound;  // the right-most compound of the left part tried at cand
    CombinatorKind comb;
    const DocNode* first;  // the first candidate
    const DocNode* cand;   // the current candidate
    int memo;              // the memo of this combinator, or -1
  };
  // Outcomes of one Descendant or SubsequentSibling combinator of one
  // chain, by the number of the candidate the search started from
  // (0: not known yet, else 1 + the Outcome).
  struct Memo {
    const QueryChain* chain;
    size_t compound;
    std::vector<uint8_t> values;
  };
  // A 1-based position among counted siblings and their number.
  struct Rank {
    uint32_t pos = 0;  // 0 until worked out
    uint32_t count = 0;
  };
  struct Occurrences {
    const SimpleTest* test;
    std::vector<size_t> starts;
  };
  // Per ":contains" test with a short text, by node number: whether the
  // node's deep text holds the text.
  struct ContainsFlags {
    const SimpleTest* test;
    std::vector<uint8_t> flags;
  };
  // An element open during the text walk: its number and the index of the
  // first text node after its start.
  struct OpenText {
    uint32_t number;
    uint32_t firstText;
    const DocNode* node;
  };
  // Per test, a fact worked out once for every node of the tree.
  struct NodeSet {
    const SimpleTest* test;
    std::vector<uint32_t> members;  // Has: numbers of the accepted nodes, increasing
    std::vector<uint8_t> flags;     // Lang: by node number, whether the test holds
  };

  std::vector<Frame> frames;
  std::string scratch;

  // Chains climb to the top or scan all earlier siblings for every subject;
  // on deep or wide trees that is quadratic, so once climbing dominates,
  // the outcome of each combinator's search is remembered per start node.
  uint64_t subjects = 0;
  uint64_t climbSteps = 0;
  bool memoOn = false;
  std::vector<Memo> memos;
  static constexpr size_t kMaxMemos = 32;

  // Pre-order numbering of the whole tree, made on first need. The node
  // being offered by the search comes with its number (subject); other
  // nodes are looked up in `index`, built on the first such lookup.
  const DocNode* top = nullptr;
  bool numbered = false;
  bool indexed = false;
  NodeIndex index;
  std::vector<const DocNode*> nodes;
  std::vector<uint32_t> subtreeEnd;  // one past the last number inside each node
  std::vector<uint32_t> parentOf;    // the parent's number, kNoIndex for the top
  std::deque<NodeSet> nodeSets;      // a deque: sets stay in place as more are added
  const DocNode* subject = nullptr;
  uint32_t subjectNumber = kNoIndex;
  const DocNode* lastLookup = nullptr;
  uint32_t lastNumber = kNoIndex;

  // The text of all text nodes in document order, as written and
  // lower-cased; before[i] is where node i's deep text starts, and
  // before[nodes.size()] is the total.
  bool rawReady = false;
  std::string rawText;
  std::vector<size_t> rawBefore;
  bool lowerReady = false;
  std::string lowerText;
  std::vector<size_t> lowerBefore;
  std::vector<Occurrences> occurrences;
  std::vector<ContainsFlags> containsFlags;
  std::vector<OpenText> openText;
  std::string tail;                // the last bytes of the lower-cased text so far
  std::vector<uint32_t> tailFrom;  // for each, the index of its text node
  std::string window;

  std::vector<Rank> childRanks;  // among the parent's element children
  std::vector<Rank> typeRanks;   // among those of the same tag name
  std::unordered_map<std::string_view, uint32_t> typeCounts;

  uint32_t numberOf(const DocNode& n) {
    if (&n == subject) return subjectNumber;
    if (&n == lastLookup) return lastNumber;
    if (!numbered) number(n);
    // Chains climb from the subject: try the parent of the last node asked
    // about and of the subject before the index.
    uint32_t found = parentNumbered(lastNumber, n);
    if (found == kNoIndex) found = parentNumbered(subjectNumber, n);
    if (found == kNoIndex) {
      if (!indexed) {
        indexed = true;
        index.reset(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) index.insert(nodes[i], static_cast<uint32_t>(i));
      }
      found = index.find(&n);
    }
    lastLookup = &n;
    lastNumber = found;
    return found;
  }

  // The number of `n`, the whole tree being numbered first: facts kept by
  // number need every node's.
  uint32_t numberedOf(const DocNode& n) {
    if (!numbered) number(n);
    return numberOf(n);
  }

  // The number of `n` if it is the parent of node `child`.
  uint32_t parentNumbered(uint32_t child, const DocNode& n) const {
    if (child >= nodes.size()) return kNoIndex;
    uint32_t p = parentOf[child];
    return p != kNoIndex && nodes[p] == &n ? p : kNoIndex;
  }

  void number(const DocNode& from) {
    numbered = true;
    top = &from;
    while (top->parent() != nullptr) top = top->parent();
    std::vector<uint32_t> open;
    const DocNode* n = top;
    while (true) {
      uint32_t i = static_cast<uint32_t>(nodes.size());
      if (i == 0) {
        size_t count = 0;
        for (const DocNode* x = top; x != nullptr; x = nextInTree(x)) ++count;
        nodes.reserve(count);
        subtreeEnd.reserve(count);
        parentOf.reserve(count);
      }
      nodes.push_back(n);
      subtreeEnd.push_back(i + 1);
      parentOf.push_back(open.empty() ? kNoIndex : open.back());
      if (n->firstChild() != nullptr) {
        open.push_back(i);
        n = n->firstChild();
        continue;
      }
      while (n != top && n->nextSibling() == nullptr) {
        n = n->parent();
        subtreeEnd[open.back()] = static_cast<uint32_t>(nodes.size());
        open.pop_back();
      }
      if (n == top) break;
      n = n->nextSibling();
    }
  }

  void countClimb() {
    ++climbSteps;
    if (!memoOn && climbSteps > (uint64_t{1} << 20) && climbSteps > 32 * subjects) memoOn = true;
  }

  int memoFor(const QueryChain& chain, size_t compound, const DocNode& someNode) {
    for (size_t i = 0; i < memos.size(); ++i) {
      if (memos[i].chain == &chain && memos[i].compound == compound) return static_cast<int>(i);
    }
    if (memos.size() >= kMaxMemos) return -1;
    if (!numbered) number(someNode);
    memos.push_back(Memo{&chain, compound, std::vector<uint8_t>(nodes.size())});
    return static_cast<int>(memos.size() - 1);
  }

  uint8_t memoValue(int memo, const DocNode& n) {
    uint32_t i = numberOf(n);
    return i == kNoIndex ? 0 : memos[static_cast<size_t>(memo)].values[i];
  }

  // Records `out` for every candidate the frame went through.
  void finishFrame(const Frame& f, Outcome out) {
    if (f.memo < 0) return;
    std::vector<uint8_t>& values = memos[static_cast<size_t>(f.memo)].values;
    for (const DocNode* y = f.first; y != nullptr;
         y = f.comb == CombinatorKind::Descendant ? y->parent() : y->prevSibling()) {
      uint32_t i = numberOf(*y);
      if (i != kNoIndex) values[i] = static_cast<uint8_t>(1 + static_cast<int>(out));
      if (y == f.cand) break;
    }
  }

  // The next node in pre-order within the tree of `top`.
  const DocNode* nextInTree(const DocNode* n) const {
    if (n->firstChild() != nullptr) return n->firstChild();
    while (n != top && n->nextSibling() == nullptr) n = n->parent();
    return n == top ? nullptr : n->nextSibling();
  }

  void buildText(bool lower) {
    std::string& text = lower ? lowerText : rawText;
    std::vector<size_t>& before = lower ? lowerBefore : rawBefore;
    before.resize(nodes.size() + 1);
    size_t total = 0;
    for (const DocNode* n : nodes) {
      if (n->kind() == NodeKind::Text) total += n->data().size();
    }
    text.reserve(total + total / 16);
    for (size_t i = 0; i < nodes.size(); ++i) {
      before[i] = text.size();
      const DocNode* n = nodes[i];
      if (n->kind() != NodeKind::Text) continue;
      if (lower) {
        appendLower(n->data(), text);
      } else {
        text.append(n->data());
      }
    }
    before[nodes.size()] = text.size();
  }

  // The deep text of `n` as a range [start, end) of the raw or lower-cased
  // document text; false when the deep text is empty by kind.
  bool deepRange(const DocNode& n, bool lower, size_t& start, size_t& end) {
    if (n.kind() != NodeKind::Element && n.kind() != NodeKind::Text) return false;
    uint32_t i = numberedOf(n);
    if (i == kNoIndex) return false;
    bool& ready = lower ? lowerReady : rawReady;
    if (!ready) {
      buildText(lower);
      ready = true;
    }
    const std::vector<size_t>& before = lower ? lowerBefore : rawBefore;
    start = before[i];
    end = before[subtreeEnd[i]];
    return true;
  }

  // Where `test`'s text occurs in the lower-cased document text, overlaps
  // included, in increasing order.
  const std::vector<size_t>& occurrencesOf(const SimpleTest& test) {
    for (const Occurrences& o : occurrences) {
      if (o.test == &test) return o.starts;
    }
    Occurrences& o = occurrences.emplace_back();
    o.test = &test;
    std::string_view hay = lowerText;
    findAll(hay, test.text, o.starts);
    return o.starts;
  }

  // Whether each node's deep text holds `test`'s text (short, not empty),
  // by node number, worked out in one pre-order walk over the tree of
  // `from`. An occurrence that ends in text node x and starts in text node
  // w lies in the deep text of exactly the open elements whose first text
  // node comes at or before w; those form a bottom part of the stack of
  // open elements, so each is marked once. Only the earliest occurrence
  // ending in x matters, and its part before x lies in the last m - 1
  // bytes (m the text's length) of the lower-cased text before x. A long
  // text node without the probe byte (see TextProbe) cannot hold the text
  // itself, so only its two ends are lower-cased.
  // With `found`, every node marked is also added there with its number,
  // in no particular order.
  const std::vector<uint8_t>& containsFlagsOf(const SimpleTest& test, const DocNode& from,
                                              std::vector<std::pair<uint32_t, const DocNode*>>* found = nullptr) {
    if (found == nullptr) {
      for (const ContainsFlags& c : containsFlags) {
        if (c.test == &test) return c.flags;
      }
    }
    const DocNode* root = &from;
    while (root->parent() != nullptr) root = root->parent();
    std::vector<uint8_t> flags;
    if (numbered) flags.reserve(nodes.size());
    const std::string_view needle = test.text;
    const size_t keep = needle.size() - 1;
    const size_t endBytes = 4 * keep + 4;  // lower-case to at least keep bytes
    const TextProbe probe = probeFor(needle);
    const size_t probeAt = probe.active ? needle.find(probe.lower) : 0;
    openText.clear();
    tail.clear();
    tailFrom.clear();
    size_t marked = 0;   // openText[0, marked) are known to hold the text
    uint32_t texts = 0;  // text nodes before the node
    auto markFrom = [&](uint32_t firstText) {
      while (marked < openText.size() && openText[marked].firstText <= firstText) {
        const OpenText& o = openText[marked++];
        flags[o.number] = 1;
        if (found != nullptr) found->emplace_back(o.number, o.node);
      }
    };
    const DocNode* n = root;
    while (true) {
      readAhead(n);
      const uint32_t i = static_cast<uint32_t>(flags.size());
      flags.push_back(0);
      if (n->kind() == NodeKind::Text) {
        const uint32_t t = texts++;
        const std::string_view raw = n->data();
        readAheadText(raw);
        const bool inside = probe.mayHold(raw);
        // An occurrence that begins before this node begins in the tail.
        const bool spanning = keep > 0 && marked < openText.size() && tail.find(needle[0]) != std::string::npos;
        // The lower-cased node, or the few bytes at its ends that are needed.
        std::string_view head;
        std::string_view end;
        bool ends = false;
        scratch.clear();
        if (!inside && raw.size() > 2 * endBytes + 16) {
          if (spanning) appendLower(raw.substr(0, cutAfter(raw, endBytes)), scratch);
          const size_t headSize = scratch.size();
          appendLower(raw.substr(cutBefore(raw, raw.size() - endBytes)), scratch);
          head = std::string_view(scratch).substr(0, headSize);
          end = std::string_view(scratch).substr(headSize);
          ends = (!spanning || head.size() >= keep) && end.size() >= keep;
        }
        if (!ends) {
          scratch.clear();
          appendLower(raw, scratch);
          head = end = scratch;
        }
        if (spanning) {
          window.assign(tail);
          window.append(head.substr(0, keep));
          const size_t p = window.find(needle);
          if (p != std::string::npos && p < tail.size()) markFrom(tailFrom[p]);
        }
        if (inside && probe.holds(scratch, needle, probeAt)) {
          flags[i] = 1;
          if (found != nullptr) found->emplace_back(i, n);
          markFrom(t);
        }
        if (end.size() >= keep) {
          tail.assign(end.substr(end.size() - keep));
          tailFrom.assign(keep, t);
        } else {
          tail.append(end);
          tailFrom.insert(tailFrom.end(), end.size(), t);
          if (tail.size() > keep) {
            tail.erase(0, tail.size() - keep);
            tailFrom.erase(tailFrom.begin(), tailFrom.end() - static_cast<std::ptrdiff_t>(keep));
          }
        }
      }
      if (n->firstChild() != nullptr) {
        if (n->kind() == NodeKind::Element) openText.push_back({i, texts, n});
        n = n->firstChild();
        continue;
      }
      while (n != root && n->nextSibling() == nullptr) {
        n = n->parent();
        if (n->kind() == NodeKind::Element) openText.pop_back();
        marked = std::min(marked, openText.size());
      }
      if (n == root) break;
      n = n->nextSibling();
    }
    containsFlags.push_back(ContainsFlags{&test, std::move(flags)});
    return containsFlags.back().flags;
  }

  const NodeSet* findNodeSet(const SimpleTest& test) const {
    for (const NodeSet& set : nodeSets) {
      if (set.test == &test) return &set;
    }
    return nullptr;
  }

  // The rank of element `n`, whose parent is an element, among its
  // siblings of any tag or (ofType) of its own tag.
  const Rank* rankOf(const DocNode& n, bool ofType) {
    uint32_t i = numberedOf(n);
    if (i == kNoIndex) return nullptr;
    std::vector<Rank>& ranks = ofType ? typeRanks : childRanks;
    if (ranks.empty()) ranks.resize(nodes.size());
    if (ranks[i].pos == 0) {
      if (ofType) {
        countTypes(parentOf[i]);
      } else {
        countChildren(parentOf[i]);
      }
    }
    return &ranks[i];
  }

  // Children of number p, walked by number: the first is p + 1, and each
  // next sibling follows the previous one's subtree.
  template <typename Visit>
  void forEachElementChild(uint32_t p, Visit visit) {
    for (uint32_t c = p + 1; c < subtreeEnd[p]; c = subtreeEnd[c]) {
      if (nodes[c]->kind() == NodeKind::Element) visit(c);
    }
  }

  void countChildren(uint32_t p) {
    uint32_t pos = 0;
    forEachElementChild(p, [&](uint32_t c) { childRanks[c].pos = ++pos; });
    forEachElementChild(p, [&](uint32_t c) { childRanks[c].count = pos; });
  }

  void countTypes(uint32_t p) {
    typeCounts.clear();
    forEachElementChild(p, [&](uint32_t c) { typeRanks[c].pos = ++typeCounts[nodes[c]->data()]; });
    forEachElementChild(p, [&](uint32_t c) { typeRanks[c].count = typeCounts[nodes[c]->data()]; });
  }
};

MatchContext::MatchContext() : state_(std::make_unique<State>()) {}
MatchContext::~MatchContext() = default;

uint32_t MatchContext::numberTree(const DocNode& top) {
  if (!state_->numbered) state_->number(top);
  return static_cast<uint32_t>(state_->nodes.size());
}

const DocNode& MatchContext::nodeAt(uint32_t i) const { return *state_->nodes[i]; }

uint32_t MatchContext::subtreeEndOf(uint32_t i) const { return state_->subtreeEnd[i]; }

void MatchContext::setSubject(const DocNode& node, uint32_t i) {
  state_->subject = &node;
  state_->subjectNumber = i;
}

void MatchContext::rememberFromStart() { state_->memoOn = true; }

bool MatchContext::findContaining(const SimpleTest& test, const DocNode& top, std::vector<const DocNode*>& out) {
  if (test.kind != TestKind::TextContains || test.own || test.text.empty() || test.text.size() > kStreamedText ||
      top.parent() != nullptr) {
    return false;
  }
  std::vector<std::pair<uint32_t, const DocNode*>> found;
  state_->containsFlagsOf(test, top, &found);
  // Elements are marked when an occurrence inside them is met, after the
  // text nodes before it: put the nodes back in document order.
  if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
  for (const auto& [number, node] : found) {
    // Children of the top other than elements are not searched.
    if (node->parent() == &top && node->kind() != NodeKind::Element) continue;
    out.push_back(node);
  }
  return true;
}

bool MatchContext::usesTreeFacts(const QueryGroup& group) {
  for (const QueryChain& chain : group.chains) {
    for (const CompoundTest& compound : chain.compounds) {
      for (const SimpleTest& t : compound.tests) {
        switch (t.kind) {
          case TestKind::TextContains:
            // Short texts are found by a walk of their own, by number.
            if (!t.own && t.text.size() > kStreamedText) return true;
            break;
          case TestKind::TextRegex:
            if (!t.own) return true;
            break;
          case TestKind::Nth:
          case TestKind::OnlyChild:
          case TestKind::Has:
          case TestKind::Lang:
            return true;
          case TestKind::Not:
          case TestKind::HasChild:
            if (usesTreeFacts(*t.group)) return true;
            break;
          case TestKind::Tag:
          case TestKind::Id:
          case TestKind::Class:
          case TestKind::Attr:
          case TestKind::Input:
          case TestKind::Empty:
          case TestKind::Root:
          case TestKind::Link:
          case TestKind::Enabled:
          case TestKind::Disabled:
          case TestKind::Checked:
          case TestKind::Never:
            break;
        }
      }
    }
  }
  return false;
}

namespace {

bool acceptsAttr(const SimpleTest& t, const DocNode& n, std::string& scratch) {
  const std::string_view key = t.key;
  auto folded = [&](std::string_view v, bool lower) -> std::string_view {
    scratch.clear();
    if (lower) {
      appendLower(v, scratch);
    } else {
      appendFolded(v, scratch);
    }
    return scratch;
  };
  const std::string_view want = t.ignoreCase ? std::string_view(t.folded) : std::string_view(t.text);
  switch (t.op) {
    case AttrOp::Exists:
      return hasAttr(n, key);
    case AttrOp::Equals:
      return anyValue(n, key, [&](std::string_view v) { return (t.ignoreCase ? folded(v, false) : v) == want; });
    case AttrOp::NotEquals:
      return !anyValue(n, key, [&](std::string_view v) { return (t.ignoreCase ? folded(v, false) : v) == want; });
    case AttrOp::Includes:
      return anyValue(n, key, [&](std::string_view v) { return hasPiece(t.ignoreCase ? folded(v, false) : v, want); });
    case AttrOp::DashMatch:
      return anyValue(n, key, [&](std::string_view v) {
        if (t.ignoreCase) v = folded(v, false);
        return v == want || (v.size() > want.size() && v.substr(0, want.size()) == want && v[want.size()] == '-');
      });
    case AttrOp::Prefix:
    case AttrOp::Suffix:
    case AttrOp::Substring:
      return anyValue(n, key, [&](std::string_view v) {
        if (isBlank(v)) return false;
        if (t.ignoreCase) v = folded(v, true);
        if (v.size() < want.size()) return false;
        switch (t.op) {
          case AttrOp::Prefix:
            return v.substr(0, want.size()) == want;
          case AttrOp::Suffix:
            return v.substr(v.size() - want.size()) == want;
          case AttrOp::Substring:
            return containsBytes(v, want);
          case AttrOp::Exists:
          case AttrOp::Equals:
          case AttrOp::NotEquals:
          case AttrOp::Includes:
          case AttrOp::DashMatch:
          case AttrOp::Regex:
            break;
        }
        return false;
      });
    case AttrOp::Regex:
      return anyValue(n, key, [&](std::string_view v) {
        return RE2::PartialMatch(re2::StringPiece(v.data(), v.size()), *t.regex);
      });
  }
  return false;
}

// Own text: the text-node children's data, concatenated into `out`.
void ownText(const DocNode& n, std::string& out, bool lower) {
  out.clear();
  for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->kind() != NodeKind::Text) continue;
    if (lower) {
      appendLower(c->data(), out);
    } else {
      out.append(c->data());
    }
  }
}

bool acceptsContains(const SimpleTest& t, const DocNode& n, MatchContext::State& s) {
  if (t.text.empty()) return true;
  if (t.own) {
    ownText(n, s.scratch, true);
    return containsBytes(s.scratch, t.text);
  }
  if (t.text.size() <= kStreamedText) {
    if (n.kind() != NodeKind::Element && n.kind() != NodeKind::Text) return false;
    const uint32_t i = s.numberOf(n);
    if (i == kNoIndex) return false;
    return s.containsFlagsOf(t, n)[i] != 0;
  }
  size_t start = 0;
  size_t end = 0;
  if (!s.deepRange(n, true, start, end) || end - start < t.text.size()) return false;
  const std::vector<size_t>& occ = s.occurrencesOf(t);
  auto it = std::lower_bound(occ.begin(), occ.end(), start);
  return it != occ.end() && *it + t.text.size() <= end;
}

bool acceptsRegex(const SimpleTest& t, const DocNode& n, MatchContext::State& s) {
  std::string_view text;
  if (t.own) {
    ownText(n, s.scratch, false);
    text = s.scratch;
  } else if (n.kind() == NodeKind::Text) {
    text = n.data();
  } else {
    size_t start = 0;
    size_t end = 0;
    if (s.deepRange(n, false, start, end)) text = std::string_view(s.rawText).substr(start, end - start);
  }
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *t.regex);
}

bool acceptsNth(const SimpleTest& t, const DocNode& n, MatchContext::State& s) {
  if (n.kind() != NodeKind::Element || n.parent() == nullptr || n.parent()->kind() == NodeKind::Document) return false;
  const MatchContext::State::Rank* rank = s.rankOf(n, t.ofType);
  if (rank == nullptr) return false;
  if (t.kind == TestKind::OnlyChild) return rank->count == 1;
  int64_t p = t.last ? static_cast<int64_t>(rank->count) - rank->pos + 1 : rank->pos;
  return nthAccepts(t.nth, p);
}

bool acceptsEmpty(const DocNode& n) {
  for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->kind() == NodeKind::Element) return false;
    if (c->kind() == NodeKind::Text && !isBlank(c->data())) return false;
  }
  return true;
}

// Whether `n` itself is an element with a "lang" value equal to `tag` or
// beginning with `tag` and "-".
bool hasLang(const DocNode& n, std::string_view tag) {
  if (n.kind() != NodeKind::Element) return false;
  return anyValue(n, "lang", [&](std::string_view v) {
    return v.substr(0, tag.size()) == tag && (v.size() == tag.size() || v[tag.size()] == '-');
  });
}

// N or any ancestor carries the language; worked out once for the whole
// tree, each node from its parent.
bool acceptsLang(const SimpleTest& t, const DocNode& n, MatchContext::State& s) {
  const uint32_t i = s.numberedOf(n);
  if (i == kNoIndex) return false;
  const MatchContext::State::NodeSet* set = s.findNodeSet(t);
  if (set == nullptr) {
    std::vector<uint8_t> flags(s.nodes.size());
    for (size_t k = 0; k < s.nodes.size(); ++k) {
      uint32_t parent = s.parentOf[k];
      flags[k] = hasLang(*s.nodes[k], t.text) || (parent != kNoIndex && flags[parent] != 0);
    }
    set = &s.nodeSets.emplace_back(MatchContext::State::NodeSet{&t, {}, std::move(flags)});
  }
  return set->flags[i] != 0;
}

// Whether a descendant of `n` is accepted by the test's group. The group's
// verdict on a node does not depend on `n`, so it is worked out once for
// every node of the tree; `n` then asks whether one of its subtree's
// numbers is among the accepted.
bool acceptsSomeDescendant(const SimpleTest& t, const DocNode& n, MatchContext& context) {
  MatchContext::State& s = context.state();
  const uint32_t i = s.numberedOf(n);
  if (i == kNoIndex) return false;
  const MatchContext::State::NodeSet* set = s.findNodeSet(t);
  if (set == nullptr) {
    std::vector<uint32_t> members;
    // Nested tests may add sets of their own meanwhile: keep no reference.
    const DocNode* savedSubject = s.subject;
    const uint32_t savedNumber = s.subjectNumber;
    for (size_t k = 0; k < s.nodes.size(); ++k) {
      s.subject = s.nodes[k];
      s.subjectNumber = static_cast<uint32_t>(k);
      if (accepts(*t.group, *s.nodes[k], context)) members.push_back(static_cast<uint32_t>(k));
    }
    s.subject = savedSubject;
    s.subjectNumber = savedNumber;
    set = &s.nodeSets.emplace_back(MatchContext::State::NodeSet{&t, std::move(members), {}});
  }
  auto it = std::upper_bound(set->members.begin(), set->members.end(), i);
  return it != set->members.end() && *it < s.subtreeEnd[i];
}

bool enabledOrDisabled(const DocNode& n, bool wantDisabled) {
  if (isOneOf(n, {"a", "area", "link"})) return !wantDisabled && hasAttr(n, "href");
  if (isOneOf(n, {"optgroup", "fieldset", "menuitem"})) return hasAttr(n, "disabled") == wantDisabled;
  if (isOneOf(n, {"button", "input", "select", "textarea", "option"})) {
    bool disabled = hasAttr(n, "disabled") || insideDisabledFieldset(n);
    return disabled == wantDisabled;
  }
  return false;
}

bool acceptsChecked(const DocNode& n) {
  if (isOneOf(n, {"input", "menuitem"})) {
    return hasAttr(n, "checked") && anyValue(n, "type", [](std::string_view v) {
             std::string lower(v);
             base::asciiLowerInPlace(lower);
             return lower == "checkbox" || lower == "radio";
           });
  }
  return n.isElement("option") && hasAttr(n, "selected");
}

// The first previous sibling that is not a text or comment node.
const DocNode* previousNonText(const DocNode& n) {
  const DocNode* s = n.prevSibling();
  while (s != nullptr && (s->kind() == NodeKind::Text || s->kind() == NodeKind::Comment)) s = s->prevSibling();
  return s;
}

struct BlockResult {
  Outcome outcome;
  size_t compound = 0;              // Pending: the left-most compound of the block
  const DocNode* landing = nullptr;  // Pending: where that compound matched
};

// Matches compound `i` at `x` and, while the combinators to the left are
// Child or NextSibling, the compounds before it at the one node each can
// stand on. Stops with Pending before a Descendant or SubsequentSibling
// combinator, whose candidates the caller tries.
BlockResult matchBlock(const QueryChain& chain, size_t i, const DocNode* x, MatchContext& context) {
  while (true) {
    if (!accepts(chain.compounds[i], *x, context)) return {Outcome::FailLocal};
    if (i == 0) return {Outcome::Match};
    switch (chain.combinators[i - 1]) {
      case CombinatorKind::Child:
        x = x->parent();
        if (x == nullptr) return {Outcome::FailComplete};
        break;
      case CombinatorKind::NextSibling:
        x = previousNonText(*x);
        if (x == nullptr) return {Outcome::FailSiblings};
        break;
      case CombinatorKind::Descendant:
      case CombinatorKind::SubsequentSibling:
        return {Outcome::Pending, i, x};
    }
    --i;
  }
}

}  // namespace

bool accepts(const SimpleTest& t, const DocNode& n, MatchContext& context) {
  MatchContext::State& s = context.state();
  const bool element = n.kind() == NodeKind::Element;
  switch (t.kind) {
    case TestKind::Tag:
      return element && n.data() == t.text;
    case TestKind::Id:
      return element && anyValue(n, "id", [&](std::string_view v) { return v == t.text; });
    case TestKind::Class:
      return element && anyValue(n, "class", [&](std::string_view v) { return hasPiece(v, t.text); });
    case TestKind::Attr:
      return element && acceptsAttr(t, n, s.scratch);
    case TestKind::Not:
      return element && !accepts(*t.group, n, context);
    case TestKind::Has:
      return element && acceptsSomeDescendant(t, n, context);
    case TestKind::HasChild:
      if (!element) return false;
      for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
        if (accepts(*t.group, *c, context)) return true;
      }
      return false;
    case TestKind::TextContains:
      return acceptsContains(t, n, s);
    case TestKind::TextRegex:
      return acceptsRegex(t, n, s);
    case TestKind::Nth:
    case TestKind::OnlyChild:
      return acceptsNth(t, n, s);
    case TestKind::Input:
      return isOneOf(n, {"input", "select", "textarea", "button"});
    case TestKind::Empty:
      return element && acceptsEmpty(n);
    case TestKind::Root:
      return element && n.parent() != nullptr && n.parent()->kind() == NodeKind::Document;
    case TestKind::Link:
      return isOneOf(n, {"a", "area", "link"}) && hasAttr(n, "href");
    case TestKind::Enabled:
      return enabledOrDisabled(n, false);
    case TestKind::Disabled:
      return enabledOrDisabled(n, true);
    case TestKind::Checked:
      return acceptsChecked(n);
    case TestKind::Lang:
      return acceptsLang(t, n, s);
    case TestKind::Never:
      return false;
  }
  return false;
}

bool accepts(const CompoundTest& compound, const DocNode& n, MatchContext& context) {
  if (compound.tests.empty()) return n.kind() == NodeKind::Element;
  for (const SimpleTest& t : compound.tests) {
    if (!isCostly(t.kind) && !accepts(t, n, context)) return false;
  }
  for (const SimpleTest& t : compound.tests) {
    if (isCostly(t.kind) && !accepts(t, n, context)) return false;
  }
  return true;
}

// The left part of the chain is searched with an explicit stack of frames,
// one per Descendant or SubsequentSibling combinator being tried, each
// holding its current candidate node. Failures prune the search: a left
// part that fails for want of ancestors fails for every higher candidate
// too, and one that fails for want of siblings fails for every earlier one.
bool accepts(const QueryChain& chain, const DocNode& n, MatchContext& context) {
  using Frame = MatchContext::State::Frame;
  MatchContext::State& s = context.state();
  std::vector<Frame>& frames = s.frames;
  const size_t base = frames.size();
  if (base == 0) ++s.subjects;
  BlockResult r = matchBlock(chain, chain.compounds.size() - 1, &n, context);
  while (true) {
    if (r.outcome == Outcome::Pending) {
      const size_t k = r.compound - 1;
      const CombinatorKind comb = chain.combinators[k];
      const DocNode* first = comb == CombinatorKind::Descendant ? r.landing->parent() : r.landing->prevSibling();
      const int memo = s.memoOn ? s.memoFor(chain, k, *r.landing) : -1;
      frames.push_back({k, comb, first, first, memo});
    } else {
      const Outcome out = r.outcome;
      while (frames.size() > base) {
        Frame& f = frames.back();
        bool done = f.comb == CombinatorKind::Descendant ? (out == Outcome::Match || out == Outcome::FailComplete)
                                                         : out != Outcome::FailLocal;
        if (!done) {
          f.cand = f.comb == CombinatorKind::Descendant ? f.cand->parent() : f.cand->prevSibling();
          s.countClimb();
          break;
        }
        s.finishFrame(f, out);
        frames.pop_back();
      }
      if (frames.size() == base) return out == Outcome::Match;
    }
    // The top frame's current candidate: exhausted, known, or to be tried.
    const Frame f = frames.back();
    Outcome settled = Outcome::Pending;
    if (f.cand == nullptr) {
      settled = f.comb == CombinatorKind::Descendant ? Outcome::FailComplete : Outcome::FailSiblings;
    } else if (f.memo >= 0) {
      uint8_t known = s.memoValue(f.memo, *f.cand);
      if (known != 0) settled = static_cast<Outcome>(known - 1);
    }
    if (settled != Outcome::Pending) {
      s.finishFrame(f, settled);
      frames.pop_back();
      if (frames.size() == base) return settled == Outcome::Match;
      r = {settled};
      continue;
    }
    r = matchBlock(chain, f.compound, f.cand, context);
  }
}

bool accepts(const QueryGroup& group, const DocNode& n, MatchContext& context) {
  for (const QueryChain& chain : group.chains) {
    if (accepts(chain, n, context)) return true;
  }
  return false;
}

bool accepts(const QueryGroup& group, const DocNode& n) {
  MatchContext context;
  return accepts(group, n, context);
}

}  // namespace selector
