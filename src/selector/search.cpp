#include "selector/search.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "selector/compile.hpp"
#include "selector/extract.hpp"
#include "selector/query_document.hpp"

namespace selector {

struct Search::State {
  const document::DocNode* root = nullptr;
  std::optional<QueryGroup> group;
  const DocumentIndex* index = nullptr;
  bool searched = false;
  QueryItems items;
  size_t next = 0;
  uint64_t work = 0;
  std::function<void(uint64_t)> hook;
};

Search::Search(const document::DocNode* root, std::string_view text, const DocumentIndex* index)
    : state_(std::make_unique<State>()) {
  state_->root = root;
  state_->index = index;
  QueryResult compiled = compileQuery(text);
  if (compiled.has_value()) state_->group = std::move(compiled.value());
}

Search::Search(const document::DocNode* root, QueryGroup group, const DocumentIndex* index)
    : state_(std::make_unique<State>()) {
  state_->root = root;
  state_->index = index;
  state_->group = std::move(group);
}

Search::~Search() = default;
Search::Search(Search&&) noexcept = default;
Search& Search::operator=(Search&&) noexcept = default;

bool Search::advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop) {
  State& s = *state_;
  if (!s.searched) {
    if (s.hook) s.hook(s.work);
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    if (s.root != nullptr && s.group.has_value()) s.items = extractItems(s.root, std::move(*s.group), s.index);
    s.searched = true;
  }
  const size_t end = std::min(s.items.size(), s.next + std::min(want, s.items.size() - s.next));
  for (; s.next < end; ++s.next) out.push_back(s.items.entry(s.next));
  return s.next == s.items.size();
}

uint64_t Search::workDone() const { return state_->work; }

void Search::onStopCheck(std::function<void(uint64_t)> hook) { state_->hook = std::move(hook); }

size_t forEachEntry(const document::DocNode* root, std::string_view text,
                    const std::function<bool(const Entry&)>& visit) {
  const QueryItems items = queryItems(root, text);
  size_t i = 0;
  while (i < items.size() && visit(items.entry(i))) ++i;
  return i == items.size() ? i : i + 1;
}

QueryItems queryItems(const document::DocNode* root, std::string_view text, const DocumentIndex* index) {
  QueryResult compiled = compileQuery(text);
  if (!compiled.has_value()) return {};
  return queryItems(root, std::move(compiled.value()), index);
}

QueryItems queryItems(const document::DocNode* root, QueryGroup group, const DocumentIndex* index) {
  if (root == nullptr) return {};
  return extractItems(root, std::move(group), index);
}

std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, std::string_view text,
                                                    const DocumentIndex* index) {
  QueryResult compiled = compileQuery(text);
  if (!compiled.has_value()) return {};
  return queryDocument(root, compiled.value(), index);
}

std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, const QueryGroup& group,
                                                    const DocumentIndex* index) {
  return queryNodes(root, group, index).toVector();
}

}  // namespace selector
