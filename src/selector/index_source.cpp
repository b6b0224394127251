#include "selector/index_source.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <utility>

#include "selector/read_ahead.hpp"
#include "selector/test_traits.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;
using List = DocumentIndex::List;

namespace {

// Past the last number of a stream; and, from a fetch, not known up to the
// limit asked (see NumberStream).
constexpr uint32_t kEnd = UINT32_MAX;
constexpr uint32_t kLater = UINT32_MAX - 1;

// Where the candidates of one compound come from: an index list that holds
// every element the compound accepts, and whether the list alone decides
// it (a compound of that one test).
struct Source {
  List list;
  bool decides = false;
  bool everyElement = false;  // no test has a list of its own
};

// The list of `test`, if the index has one holding every element it
// accepts; `exact` tells whether the list holds no other.
std::optional<List> listOf(const SimpleTest& test, const DocumentIndex& index, bool& exact) {
  exact = true;
  switch (test.kind) {
    case TestKind::Tag: return index.byTag(test.tag, test.text);
    case TestKind::Id: return index.byId(test.text);
    case TestKind::Class:
      // An empty class would match the empty pieces, which are not listed.
      if (test.text.empty()) return std::nullopt;
      return index.byClass(test.text);
    case TestKind::Attr:
      // Every operator but "!=" needs the attribute to be there.
      if (test.op == AttrOp::NotEquals) return std::nullopt;
      exact = test.op == AttrOp::Exists;
      return index.withAttr(test.key);
    case TestKind::Not:
    case TestKind::Has:
    case TestKind::HasChild:
    case TestKind::TextContains:
    case TestKind::TextRegex:
    case TestKind::Nth:
    case TestKind::OnlyChild:
    case TestKind::Input:
    case TestKind::Empty:
    case TestKind::Root:
    case TestKind::Link:
    case TestKind::Enabled:
    case TestKind::Disabled:
    case TestKind::Checked:
    case TestKind::Lang:
    case TestKind::Never: return std::nullopt;
  }
  return std::nullopt;
}

// The shortest list for `compound`; every element when no test has one but
// the compound accepts elements only; nothing when it may accept other
// nodes.
std::optional<Source> sourceOf(const CompoundTest& compound, const DocumentIndex& index) {
  std::optional<Source> best;
  for (const SimpleTest& t : compound.tests) {
    bool exact = false;
    std::optional<List> list = listOf(t, index, exact);
    if (list.has_value() && (!best.has_value() || list->size() < best->list.size())) {
      best = Source{*list, exact && compound.tests.size() == 1};
    }
  }
  if (best.has_value()) return best;
  if (acceptsElementsOnly(compound)) return Source{index.elements(), compound.tests.empty(), true};
  return std::nullopt;
}

// Matching top down, compound by compound from the left, looks at every
// candidate of every compound once; matching from the subject climbs from
// each of its candidates, a few steps each on average (and along the
// siblings, often many more). Chains of Descendant, Child and
// SubsequentSibling combinators can be matched top down. A left compound without a list of
// its own (":not(p) a") would be tried on every element, while from the
// subject it usually holds at the first ancestor.
bool worthTopDown(const QueryChain& chain, const std::vector<Source>& sources) {
  constexpr size_t kClimb = 8;
  // Each step draws from the one before it, a call deeper: a long chain is
  // matched from its subject, which needs no such calls.
  constexpr size_t kMostSteps = 32;
  if (chain.compounds.size() > kMostSteps) return false;
  for (CombinatorKind comb : chain.combinators) {
    if (comb == CombinatorKind::NextSibling) return false;
  }
  size_t left = 0;
  for (size_t k = 0; k + 1 < sources.size(); ++k) {
    if (sources[k].everyElement && !sources[k].decides) return false;
    left += sources[k].list.size();
  }
  return left <= sources.back().list.size() * kClimb;
}

}  // namespace

// A stream of node numbers in increasing order, drawn on demand and only
// as far as asked: fetch(limit) finds the next number if it is at most
// `limit`, and otherwise stops looking there, so that no stream of a search
// looks further into the document than the answer has come.
class NumberStream {
 public:
  virtual ~NumberStream() = default;

  // Makes head() the next number, when it is at most `limit` (or was found
  // before); otherwise head() is kLater: the next number, if any, is above
  // `limit`. After the last number head() is kEnd. Returns false when the
  // budget saw a stop first; the stream is then as it was.
  bool fetch(uint32_t limit) { return found_ || findNext(limit); }
  // The number fetched, kLater or kEnd.
  uint32_t head() const { return head_; }
  // Takes the head (a number): the next fetch looks for the one after it.
  void pop() {
    found_ = false;
    head_ = kLater;
  }

 protected:
  // Looks on for the next number up to `limit` and sets the head with
  // found() or later(); false when the budget saw a stop first.
  virtual bool findNext(uint32_t limit) = 0;
  // Sets the head found: a number or kEnd.
  bool found(uint32_t head) {
    head_ = head;
    found_ = true;
    return true;
  }
  // Says that no number up to the limit is left.
  bool later() {
    head_ = kLater;
    return true;
  }

 private:
  uint32_t head_ = kLater;
  bool found_ = false;
};

// What the streams of one search share.
struct StreamContext {
  const TreeNumbering& numbering;
  MatchContext& context;
  WorkBudget& budget;

  const DocNode& node(uint32_t i) const { return *numbering.nodes[i]; }
  // Whether the attributes of the candidates are read (by tests or for
  // "::attr()").
  bool attributes;

  // Asks early for the node a few candidates after `list[pos]`, and for
  // the attributes of one nearer, whose node was asked for before.
  void readAhead(List list, size_t pos) const {
    constexpr size_t kNode = 16;
    constexpr size_t kAttributes = 8;
    if (pos + kNode < list.size()) readNodeAhead(numbering.nodes[list[pos + kNode]]);
    if (attributes && pos + kAttributes < list.size())
      readAttributesAhead(*numbering.nodes[list[pos + kAttributes]]);
  }
  // Whether `compound` (or, when null, `chain`) accepts node `i`.
  bool accepts(uint32_t i, const CompoundTest* compound, const QueryChain* chain) {
    context.setSubject(node(i), i);
    return compound != nullptr ? selector::accepts(*compound, node(i), context)
                               : selector::accepts(*chain, node(i), context);
  }
};

namespace {

// Fetches each of `streams` (pointers to streams) up to `limit` and sets
// `least` to the least of their heads: a number, kEnd when all of them are
// over, or kLater when one that is not known up to the limit may still come
// before the least number found. Returns false when the budget saw a stop.
template <typename Streams>
bool leastHead(const Streams& streams, uint32_t limit, uint32_t& least) {
  least = kEnd;
  bool unknown = false;
  for (const auto& s : streams) {
    if (!s->fetch(limit)) return false;
    if (s->head() == kLater) {
      unknown = true;
    } else {
      least = std::min(least, s->head());
    }
  }
  // A stream not known up to the limit may still come before a number
  // found above it.
  if (unknown && (least == kEnd || least > limit)) least = kLater;
  return true;
}

// The numbers of a list that a compound (or a whole chain, matched from
// its subject) accepts: all of them when the list decides.
class FilterStream final : public NumberStream {
 public:
  FilterStream(StreamContext& shared, List list, bool decides, const CompoundTest* compound,
               const QueryChain* chain)
      : shared_(shared), list_(list), decides_(decides), compound_(compound), chain_(chain) {}

 private:
  bool findNext(uint32_t limit) override {
    while (pos_ < list_.size()) {
      const uint32_t x = list_[pos_];
      if (x > limit) return later();
      if (!shared_.budget.spend()) return false;
      shared_.readAhead(list_, pos_);
      const bool accepted = decides_ || shared_.accepts(x, compound_, chain_);
      if (shared_.context.stopped()) return false;
      ++pos_;
      if (accepted) return found(x);
    }
    return found(kEnd);
  }

  StreamContext& shared_;
  List list_;
  bool decides_;
  const CompoundTest* compound_;
  const QueryChain* chain_;
  size_t pos_ = 0;
};

// One step of a chain matched top down: the candidates of a list that lie
// below a node of `tops` (Descendant), are a child of one (Child) or come
// after one among its siblings (SubsequentSibling), and that the step's
// compound accepts.
class StepStream final : public NumberStream {
 public:
  StepStream(StreamContext& shared, std::unique_ptr<NumberStream> tops, List list, bool decides,
             const CompoundTest& compound, CombinatorKind comb)
      : shared_(shared),
        tops_(std::move(tops)),
        list_(list),
        decides_(decides),
        compound_(compound),
        comb_(comb) {}

 private:
  // Takes in the tops before `x`: a Descendant step keeps how far their
  // subtrees reach, a Child step marks them, a SubsequentSibling step
  // marks their parents.
  bool takeTopsBefore(uint32_t x) {
    const TreeNumbering& t = shared_.numbering;
    while (true) {
      if (!tops_->fetch(x - 1)) return false;
      const uint32_t top = tops_->head();
      if (top >= x) return true;  // kLater, kEnd, or a top found before, at x or after it
      if (comb_ == CombinatorKind::Descendant) {
        reach_ = std::max(reach_, t.subtreeEnd[top]);
      } else {
        // One bit per node of the tree: a few hundred kilobytes for the largest.
        if (marks_.empty()) marks_.assign(t.nodes.size() / 64 + 1, 0);
        const uint32_t m = comb_ == CombinatorKind::Child ? top : t.parentOf[top];
        if (m != UINT32_MAX) marks_[m / 64] |= uint64_t{1} << (m % 64);
      }
      tops_->pop();
    }
  }

  bool marked(uint32_t m) const {
    return m != UINT32_MAX && !marks_.empty() && ((marks_[m / 64] >> (m % 64)) & 1) != 0;
  }

  bool findNext(uint32_t limit) override {
    const TreeNumbering& t = shared_.numbering;
    while (pos_ < list_.size()) {
      const uint32_t x = list_[pos_];
      if (x > limit) return later();
      if (!takeTopsBefore(x) || !shared_.budget.spend()) return false;
      const bool reached = comb_ == CombinatorKind::Descendant ? reach_ > x : marked(t.parentOf[x]);
      if (!reached && comb_ == CombinatorKind::Descendant) {
        // No candidate up to the next top lies inside a top: skip to the
        // first one after it (or after the limit, when no top comes by then).
        if (!tops_->fetch(limit)) return false;
        const uint32_t next = tops_->head();
        if (next == kEnd) break;
        const uint32_t skip = next == kLater ? limit : next;
        pos_ = static_cast<size_t>(
            std::upper_bound(list_.begin() + static_cast<std::ptrdiff_t>(pos_), list_.end(), skip) -
            list_.begin());
        continue;
      }
      shared_.readAhead(list_, pos_);
      const bool accepted = reached && (decides_ || shared_.accepts(x, &compound_, nullptr));
      if (shared_.context.stopped()) return false;
      ++pos_;
      if (accepted) return found(x);
    }
    pos_ = list_.size();
    return found(kEnd);
  }

  StreamContext& shared_;
  std::unique_ptr<NumberStream> tops_;
  List list_;
  bool decides_;
  const CompoundTest& compound_;
  CombinatorKind comb_;
  size_t pos_ = 0;
  uint32_t reach_ = 0;           // Descendant: the furthest subtree end of the tops taken
  std::vector<uint64_t> marks_;  // Child: the tops taken; SubsequentSibling: their parents
};

// The union of several streams, each number once.
class MergeStream final : public NumberStream {
 public:
  explicit MergeStream(std::vector<std::unique_ptr<NumberStream>> parts) : parts_(std::move(parts)) {}

 private:
  bool findNext(uint32_t limit) override {
    uint32_t least = kEnd;
    if (!leastHead(parts_, limit, least)) return false;
    if (least == kLater) return later();
    if (least == kEnd) return found(kEnd);
    for (const std::unique_ptr<NumberStream>& p : parts_) {
      if (p->head() == least) p->pop();
    }
    return found(least);
  }

  std::vector<std::unique_ptr<NumberStream>> parts_;
};

// The text-node children, not blank, of the matches of `matches`. A match
// nested in another lies inside one of its element children, so the
// children of all open matches are merged by their numbers.
class TextChildrenStream final : public NumberStream {
 public:
  TextChildrenStream(StreamContext& shared, std::unique_ptr<NumberStream> matches)
      : shared_(shared), matches_(std::move(matches)) {}

 private:
  // The children still to look at of one match: `at` is the next one, and
  // the children end at `end`.
  struct Children {
    uint32_t at;
    uint32_t end;
    bool operator>(const Children& o) const { return at > o.at; }
  };

  // Moves `c` to its next text child that is not blank (at == end: none);
  // false when the budget saw a stop first.
  bool settle(Children& c) {
    const TreeNumbering& t = shared_.numbering;
    while (c.at < c.end) {
      const DocNode& n = *t.nodes[c.at];
      if (n.kind() == NodeKind::Text && !isBlankText(n.data())) return true;
      if (!shared_.budget.spend()) return false;
      c.at = t.subtreeEnd[c.at];
    }
    return true;
  }

  uint32_t least() const { return open_.empty() ? kEnd : open_.top().at; }

  bool findNext(uint32_t limit) override {
    const TreeNumbering& t = shared_.numbering;
    if (taken_) {
      // Step the children of the one handed on past it.
      Children c = open_.top();
      c.at = t.subtreeEnd[c.at];
      if (!settle(c)) return false;
      open_.pop();
      if (c.at < c.end) open_.push(c);
      taken_ = false;
    }
    // A match before the least child open, and not after the limit, may
    // have a child before it.
    while (true) {
      const uint32_t before = std::min(limit, least() - 1);
      if (!matches_->fetch(before)) return false;
      const uint32_t m = matches_->head();
      if (m > before) break;  // kLater, kEnd, or a match found before, after `before`
      Children c{m + 1, t.subtreeEnd[m]};
      if (!settle(c)) return false;
      matches_->pop();
      if (c.at < c.end) open_.push(c);
    }
    if (least() <= limit) {
      taken_ = true;
      return found(least());
    }
    if (least() == kEnd && matches_->head() == kEnd) return found(kEnd);
    return later();
  }

  StreamContext& shared_;
  std::unique_ptr<NumberStream> matches_;
  std::priority_queue<Children, std::vector<Children>, std::greater<Children>> open_;
  bool taken_ = false;  // whether the head handed on is the top of open_, not yet stepped past
};

// The text nodes, not blank, below the matches of `matches`: the subtrees
// of the matches that lie in no other match's, scanned in turn.
class TextBelowStream final : public NumberStream {
 public:
  TextBelowStream(StreamContext& shared, std::unique_ptr<NumberStream> matches)
      : shared_(shared), matches_(std::move(matches)) {}

 private:
  bool findNext(uint32_t limit) override {
    const TreeNumbering& t = shared_.numbering;
    if (taken_) {
      ++at_;
      taken_ = false;
    }
    while (true) {
      while (at_ < end_) {
        if (at_ > limit) return later();
        const DocNode& n = *t.nodes[at_];
        if (n.kind() == NodeKind::Text && !isBlankText(n.data())) {
          taken_ = true;
          return found(at_);
        }
        if (!shared_.budget.spend()) return false;
        ++at_;
      }
      // The next match outside the subtree just scanned.
      if (!matches_->fetch(limit)) return false;
      const uint32_t m = matches_->head();
      if (m == kEnd) return found(kEnd);
      if (m == kLater) return later();
      matches_->pop();
      if (m < end_) continue;
      at_ = m + 1;
      end_ = t.subtreeEnd[m];
    }
  }

  StreamContext& shared_;
  std::unique_ptr<NumberStream> matches_;
  uint32_t at_ = 0;
  uint32_t end_ = 0;
  bool taken_ = false;  // whether the head handed on is node at_
};

// The stream of the nodes `chain` accepts.
std::unique_ptr<NumberStream> chainStream(StreamContext& shared, const DocumentIndex& index,
                                          const QueryChain& chain) {
  const size_t last = chain.compounds.size() - 1;
  std::vector<Source> sources;
  bool allListed = true;
  for (const CompoundTest& c : chain.compounds) {
    std::optional<Source> s = sourceOf(c, index);
    if (!s.has_value()) {
      allListed = false;
      continue;
    }
    // A compound whose list is empty accepts no element, so the chain
    // matches nothing.
    if (s->list.empty()) return std::make_unique<FilterStream>(shared, List{}, true, nullptr, &chain);
    sources.push_back(*s);
  }
  // The subject's compound accepts elements only (see serves): it has a
  // source, the last one taken.
  const Source subject = sources.back();
  if (last == 0) {
    return std::make_unique<FilterStream>(shared, subject.list, subject.decides, &chain.compounds[0], nullptr);
  }
  if (!allListed || !worthTopDown(chain, sources)) {
    return std::make_unique<FilterStream>(shared, subject.list, false, nullptr, &chain);
  }
  std::unique_ptr<NumberStream> s =
      std::make_unique<FilterStream>(shared, sources[0].list, sources[0].decides, &chain.compounds[0], nullptr);
  for (size_t k = 0; k < last; ++k) {
    s = std::make_unique<StepStream>(shared, std::move(s), sources[k + 1].list, sources[k + 1].decides,
                                     chain.compounds[k + 1], chain.combinators[k]);
  }
  return s;
}

// The merged stream of the chains `chains` of `plan`; null for none.
std::unique_ptr<NumberStream> kindStream(StreamContext& shared, const DocumentIndex& index, const SearchPlan& plan,
                                         const std::vector<uint32_t>& chains) {
  if (chains.empty()) return nullptr;
  std::vector<std::unique_ptr<NumberStream>> parts;
  for (uint32_t c : chains) parts.push_back(chainStream(shared, index, *plan.chains[c].chain));
  if (parts.size() == 1) return std::move(parts[0]);
  return std::make_unique<MergeStream>(std::move(parts));
}

}  // namespace

bool IndexSource::serves(const SearchPlan& plan) { return plan.elementsOnly; }

IndexSource::IndexSource(const SearchPlan& plan, const DocumentIndex& index, MatchContext& context,
                         WorkBudget& budget)
    : plan_(plan), numbering_(index.numbering()) {
  shared_ = std::make_unique<StreamContext>(
      StreamContext{index.numbering(), context, budget, !plan.attr.empty() || plan.readsAttributes});
  StreamContext& shared = *shared_;
  whole_ = kindStream(shared, index, plan, plan.whole);
  for (const std::vector<uint32_t>& chains : plan.attr) attr_.push_back(kindStream(shared, index, plan, chains));
  std::vector<std::unique_ptr<NumberStream>> texts;
  if (!plan.text.empty()) {
    texts.push_back(std::make_unique<TextChildrenStream>(shared, kindStream(shared, index, plan, plan.text)));
  }
  if (!plan.deepText.empty()) {
    texts.push_back(std::make_unique<TextBelowStream>(shared, kindStream(shared, index, plan, plan.deepText)));
  }
  if (texts.size() == 1) text_ = std::move(texts[0]);
  if (texts.size() > 1) text_ = std::make_unique<MergeStream>(std::move(texts));
  for (NumberStream* s : {whole_.get(), text_.get()}) {
    if (s != nullptr) streams_.push_back(s);
  }
  for (const std::unique_ptr<NumberStream>& a : attr_) streams_.push_back(a.get());
}

IndexSource::~IndexSource() = default;

void IndexSource::emit(uint32_t number, std::vector<Entry>& out) {
  const DocNode* n = numbering_.nodes[number];
  if (whole_ != nullptr && whole_->head() == number) {
    out.push_back(Entry{n, Entry::kWholeNode});
    whole_->pop();
  }
  if (text_ != nullptr && text_->head() == number) {
    out.push_back(Entry{n, Entry::kText});
    text_->pop();
  }
  bool anyAttr = false;
  for (const std::unique_ptr<NumberStream>& a : attr_) anyAttr = anyAttr || a->head() == number;
  if (!anyAttr) return;
  appendAttributeEntries(
      *n, plan_.attrNames, [&](size_t k) { return attr_[k]->head() == number; }, out);
  for (const std::unique_ptr<NumberStream>& a : attr_) {
    if (a->head() == number) a->pop();
  }
}

bool IndexSource::fillFromOne(NumberStream& s, std::vector<Entry>& out, size_t until) {
  // A stream alone needs no limit to keep it level with others. Its nodes
  // are taken a batch at a time and asked for before their entries are
  // made, so that their loads overlap.
  constexpr size_t kBatch = 64;
  uint32_t batch[kBatch];
  const bool attributes = &s != whole_.get() && &s != text_.get();
  bool ended = false;
  while (!ended && out.size() < until) {
    size_t taken = 0;
    bool stopped = false;
    while (taken < kBatch && out.size() + taken < until) {
      if (!s.fetch(kLater - 1)) {
        stopped = true;
        break;
      }
      if (s.head() == kEnd) {
        ended = true;
        break;
      }
      batch[taken++] = s.head();
      s.pop();
    }
    for (size_t k = 0; k < taken; ++k) readNodeAhead(numbering_.nodes[batch[k]]);
    for (size_t k = 0; k < taken; ++k) {
      const DocNode* n = numbering_.nodes[batch[k]];
      if (!attributes) {
        out.push_back(Entry{n, &s == whole_.get() ? Entry::kWholeNode : Entry::kText});
        continue;
      }
      // The stream of the plan's one attribute name.
      appendAttributeEntries(
          *n, plan_.attrNames, [](size_t) { return true; }, out);
    }
    if (stopped) return false;
  }
  return ended;
}

bool IndexSource::fill(std::vector<Entry>& out, size_t until) {
  if (streams_.size() == 1) return fillFromOne(*streams_[0], out, until);
  while (true) {
    // The next node with entries: an element matched whole or for its
    // attributes, or a text node taken. The streams look for it up to a
    // limit a little past the last node handed on, and further in growing
    // strides while none is found, so that they never run far ahead of
    // each other.
    const uint32_t limit = next_ + std::min<uint32_t>(stride_, kLater - 1 - next_);
    uint32_t least = kEnd;
    if (!leastHead(streams_, limit, least)) return false;
    if (least == kLater) {
      stride_ = stride_ <= UINT32_MAX / 2 ? stride_ * 2 : UINT32_MAX;
      continue;
    }
    if (least == kEnd) return true;
    if (out.size() >= until) return false;
    next_ = least + 1;
    stride_ = kStride;
    emit(least, out);
  }
}

}  // namespace selector
