/*
 * Runs a selector over a tree and hands out what it finds in portions. Search, forEachEntry,
 * queryItems and queryDocument all rest on SearchState, whose constructor plans the group and
 * picks one source, and whose advance pulls entries from that source and parks any surplus for the
 * next call. A text that does not compile gives a search without a source, which ends with no
 * entries.
 */
#include "selector/search.hpp"

#include <cstdint>

#include <optional>
#include <utility>

#include "selector/accepts.hpp"
#include "selector/compile.hpp"
#include "selector/contains_source.hpp"
#include "selector/entry_source.hpp"
#include "selector/index_source.hpp"
#include "selector/plan.hpp"
#include "selector/walk_source.hpp"
#include "selector/work_budget.hpp"

namespace selector {

using document::DocNode;

// One search, in the order it goes: the group compiled, its plan, the
// context that matches nodes, and the source the entries come from, chosen
// by the plan and the index.
struct SearchState {
  // The group comes either as `owned` or through `given`. An owned one is moved into the member
  // before planning, because the plan points into the group at its final address.
  SearchState(const DocNode* root, std::optional<QueryGroup> owned, const QueryGroup* given, bool wholeOnly,
              const DocumentIndex* index)
      : group(std::move(owned)) {
    const QueryGroup* g = group.has_value() ? &*group : given;
    if (root == nullptr || g == nullptr) return;
    plan = planSearch(*g, wholeOnly);
    // The index counts only when the search starts at the very root it indexes; from any other
    // node the search does without it.
    const bool indexed = index != nullptr && root == &index->root();
    if (indexed) context.borrowNumbering(index->numbering());
    const SimpleTest* lone = plan.lone;
    // This choice comes before the index, so a lone text test that qualifies is streamed even when
    // an index is at hand.
    if (lone != nullptr && plan.yieldsOnlyWhole() && lone->kind == TestKind::TextContains && !lone->own &&
        !lone->text.empty() && lone->text.size() <= kStreamedText && root->parent() == nullptr) {
      source = std::make_unique<ContainsSource>(*lone, *root, budget);
    } else if (indexed && IndexSource::serves(plan)) {
      source = std::make_unique<IndexSource>(plan, *index, context, budget);
    } else {
      source = std::make_unique<WalkSource>(plan, *root, context, budget);
    }
  }

  // Appends up to `want` entries; see Search::advance.
  bool advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop);

  // The order of these members matters: `context` takes the address of `budget`, and `source`,
  // built on the plan, context and budget, is declared after them so that it is destroyed first.
  WorkBudget budget;
  std::optional<QueryGroup> group;
  SearchPlan plan;
  MatchContext context{&budget};
  std::unique_ptr<EntrySource> source;  // null: no entries
  bool ended = false;
  // Entries found beyond what was wanted, handed out first next time.
  std::vector<Entry> pending;
  size_t pendingAt = 0;
};

// Returns true only once the source is done and nothing is pending; false can mean that `want` was
// reached or that the budget stopped the search.
bool SearchState::advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop) {
  if (want == 0) return ended && pending.empty();
  // A `want` of "all of them" (SIZE_MAX) must not wrap around.
  const size_t until = want > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + want;
  while (pendingAt < pending.size() && out.size() < until) out.push_back(pending[pendingAt++]);
  if (pendingAt == pending.size()) {
    pending.clear();
    pendingAt = 0;
  }
  if (!pending.empty()) return false;
  // Parked entries alone filled the request, so the source is not asked; `ended` may already be
  // true from the call that parked them.
  if (out.size() >= until) return ended;
  if (ended || source == nullptr) return ended = true;
  budget.begin(stop);
  // A stop is not an end: `ended` stays false, and entries just taken from `pending` remain in
  // `out`.
  if (budget.stopped()) return false;
  // `until` is a total size for `out`, counting what the caller already had in it.
  ended = source->fill(out, until);
  // If 3 are wanted and the source ends after adding 5, 2 are parked and the answer is false
  // although `ended` is set; the next call hands them out and returns true if it wants at least 2.
  if (out.size() > until) {
    pending.assign(out.begin() + static_cast<std::ptrdiff_t>(until), out.end());
    out.resize(until);
    return false;
  }
  return ended;
}

Search::Search(const DocNode* root, std::string_view text, const DocumentIndex* index) {
  QueryResult compiled = compileQuery(text);
  std::optional<QueryGroup> group;
  if (compiled.has_value()) group = std::move(compiled.value());
  state_ = std::make_unique<SearchState>(root, std::move(group), nullptr, false, index);
}

Search::Search(const DocNode* root, QueryGroup group, const DocumentIndex* index)
    : state_(std::make_unique<SearchState>(root, std::move(group), nullptr, false, index)) {}

Search::~Search() = default;
// Moving passes on the pointer only, so the state keeps its address and its inner pointers hold. A
// moved-from Search has no state and may only be assigned to or destroyed.
Search::Search(Search&&) noexcept = default;
Search& Search::operator=(Search&&) noexcept = default;

bool Search::advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop) {
  return state_->advance(out, want, stop);
}

uint64_t Search::workDone() const { return state_->budget.work(); }

void Search::onStopCheck(std::function<void(uint64_t)> hook) { state_->budget.setHook(std::move(hook)); }

namespace {

// Entries at a time when a whole answer is taken.
constexpr size_t kBatch = 4096;

}  // namespace

// The count includes the entry at which `visit` returned false; the rest of that batch is dropped.
size_t forEachEntry(const DocNode* root, std::string_view text, const std::function<bool(const Entry&)>& visit) {
  Search search(root, text);
  std::vector<Entry> batch;
  size_t visited = 0;
  bool ended = false;
  while (!ended) {
    batch.clear();
    ended = search.advance(batch, kBatch);
    for (const Entry& e : batch) {
      ++visited;
      if (!visit(e)) return visited;
    }
  }
  return visited;
}

namespace {

QueryItems itemsOf(SearchState& state) {
  QueryItems items;
  std::vector<Entry> batch;
  // Parts are kept once an entry is not a whole node.
  bool parts = false;
  bool ended = false;
  while (!ended) {
    batch.clear();
    ended = state.advance(batch, kBatch, nullptr);
    for (const Entry& e : batch) {
      // `parts` stays empty while all entries are whole nodes. At the first other one it is filled
      // up for the nodes already listed, and from then on runs parallel to `nodes`: a part after
      // two whole nodes gives {whole, whole, part}.
      if (e.part != Entry::kWholeNode && !parts) {
        parts = true;
        items.parts.assign(items.nodes.size(), Entry::kWholeNode);
      }
      items.nodes.push_back(e.node);
      if (parts) items.parts.push_back(e.part);
    }
  }
  return items;
}

}  // namespace

QueryItems queryItems(const DocNode* root, std::string_view text, const DocumentIndex* index) {
  QueryResult compiled = compileQuery(text);
  if (!compiled.has_value()) return {};
  return queryItems(root, std::move(compiled.value()), index);
}

QueryItems queryItems(const DocNode* root, QueryGroup group, const DocumentIndex* index) {
  SearchState state(root, std::move(group), nullptr, false, index);
  return itemsOf(state);
}

std::vector<const DocNode*> queryDocument(const DocNode* root, std::string_view text, const DocumentIndex* index) {
  QueryResult compiled = compileQuery(text);
  if (!compiled.has_value()) return {};
  return queryDocument(root, compiled.value(), index);
}

// The group is only borrowed for the length of the call. Planning with `wholeOnly` makes "a::text"
// yield the matched elements themselves, so the node list is the full answer.
std::vector<const DocNode*> queryDocument(const DocNode* root, const QueryGroup& group,
                                          const DocumentIndex* index) {
  SearchState state(root, std::nullopt, &group, true, index);
  return std::move(itemsOf(state).nodes);
}

}  // namespace selector
