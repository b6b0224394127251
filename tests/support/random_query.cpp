/*
 * Makes random markup and selectors and works out the expected answers by asking accepts about one
 * node after another. The two check functions build a tree, compile each selector, compute the
 * expectation with plainMatches or plainEntries, and hand both with the tree's index to the
 * caller's check. The selector generators and the tree generators share names and words, so that a
 * fair part of the selectors can match. All chance comes from the caller's rng, which each draw
 * advances.
 */
#include "support/random_query.hpp"

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include <gtest/gtest.h>

#include "selector/accepts.hpp"
#include "selector/compile.hpp"
#include "support/mini_tree.hpp"

namespace testing_support {

using document::DocNode;
using document::NodeKind;
using selector::ExtractKind;
using selector::MatchContext;
using selector::QueryGroup;

std::string randomMatchingMarkup(std::mt19937& rng, int depth) {
  static const char* kTags[] = {"a", "b", "c"};
  // The empty string stands twice among six, so about a third of the elements carry no attribute.
  static const char* kAttrs[] = {"", "", " class=x", " class='y x'", " lang=en", " id=i"};
  static const char* kTexts[] = {"p", "q", "pq", "P", " "};
  std::string out;
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; ++i) {
    // Of seven draws two give a text, one a comment and four an element.
    switch (rng() % 7) {
      case 0:
      case 1: out += kTexts[rng() % 5]; break;
      case 2: out += "<!--pq-->"; break;
      default: {
        std::string tag = kTags[rng() % 3];
        out += "<" + tag + kAttrs[rng() % 6] + ">";
        // At depth 0 an element is still written but stays empty, which ends the recursion.
        if (depth > 0) out += randomMatchingMarkup(rng, depth - 1);
        out += "</" + tag + ">";
      }
    }
  }
  return out;
}

std::string randomMatchingSelector(std::mt19937& rng) {
  static const char* kHeads[] = {"a",   "b", "c",       "*",           ".x",      "#i",
                                 "c.y", "",  "[class]", "b[lang|=en]", "[id!=i]", ".y.x"};
  static const char* kTails[] = {
      ":contains(pq)", ":contains(q)", ":containsown(p)", ":first-child",    ":lang(en)", ":nth-child(odd)",
      ":empty",        ":not(b)",      ":has(c)",         ":matchesown(^p)", ":root"};
  // The blank and " > " are listed twice, so each is drawn twice as often as " + " or " ~ ".
  static const char* kCombinators[] = {" ", " > ", " ", " > ", " + ", " ~ "};
  std::string out;
  int chains = 1 + static_cast<int>(rng() % 2);
  for (int c = 0; c < chains; ++c) {
    if (c > 0) out += ", ";
    int compounds = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < compounds; ++k) {
      if (k > 0) out += kCombinators[rng() % 6];
      std::string compound = kHeads[rng() % std::size(kHeads)];
      // An empty head must get a tail, or a combinator or comma would stand beside nothing and the
      // selector would not compile. Other heads get one in a third of the cases.
      if (rng() % 3 == 0 || compound.empty()) compound += kTails[rng() % 11];
      out += compound;
    }
  }
  return out;
}

std::string randomEntryMarkup(std::mt19937& rng, int depth) {
  static const char* kOpen[] = {"<a>", "<b class=x>", "<a id=i class=y class=x>", "<b id=j>"};
  static const char* kTexts[] = {"p", "q", " ", "\n "};
  std::string out;
  for (int i = static_cast<int>(rng() % 4); i > 0; --i) {
    // At depth 0 only texts are written, so the recursion ends here.
    if (rng() % 3 == 0 || depth == 0) {
      out += kTexts[rng() % 4];
      continue;
    }
    const char* open = kOpen[rng() % 4];
    out += open;
    out += randomEntryMarkup(rng, depth - 1);
    // The character after the opening bracket is the tag name, since both names are one letter
    // long.
    out += open[1] == 'a' ? "</a>" : "</b>";
  }
  return out;
}

std::string randomEntrySelector(std::mt19937& rng) {
  static const char* kCompounds[] = {"a", "b", "*", ".x", ":contains(p)", "#i"};
  static const char* kEnds[] = {"", "::text", " ::text", " *::text", " > ::text", "::attr(class)", "::attr(id)"};
  std::string out;
  for (int c = 1 + static_cast<int>(rng() % 3); c > 0; --c) {
    if (!out.empty()) out += ", ";
    out += kCompounds[rng() % 6];
    // Half of the chains get a second compound, so a result may read "a > .x::attr(id)".
    if (rng() % 2 == 0) out += std::string(rng() % 2 == 0 ? " " : " > ") + kCompounds[rng() % 6];
    out += kEnds[rng() % 7];
  }
  return out;
}

namespace {

// Calls visit(node) for each node a search below `root` looks at: the
// subtrees of the root's element children, in document order.
template <typename Visit>
void forEachSearched(const DocNode& root, Visit visit) {
  for (const DocNode* top = root.firstChild(); top != nullptr; top = top->nextSibling()) {
    // Texts and comments directly below root are passed over, as is root itself: the leading
    // comment in the markup of checkRandomMatches is never visited from the document node.
    if (top->kind() != NodeKind::Element) continue;
    for (const DocNode* n = top; n != nullptr; n = document::nextInTree(n, top)) visit(*n);
  }
}

}  // namespace

// The walk reaches a node once, so a node that several chains accept is listed once, at its place
// in document order.
std::vector<const DocNode*> plainMatches(const DocNode& root, const QueryGroup& group) {
  MatchContext context;
  std::vector<const DocNode*> found;
  forEachSearched(root, [&](const DocNode& n) {
    if (selector::accepts(group, n, context)) found.push_back(&n);
  });
  return found;
}

namespace {

// Whether a chain of `kind` (and key `name`) in `group` accepts `n`.
bool anyAccepts(const QueryGroup& group, ExtractKind kind, const DocNode& n, MatchContext& context,
                std::string_view name = {}) {
  for (const selector::QueryChain& chain : group.chains) {
    // The key is compared only for Attr chains; for the other kinds `name` plays no part.
    if (chain.extract == kind && (kind != ExtractKind::Attr || chain.attrName == name) &&
        selector::accepts(chain, n, context)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Expects `root` to be an ancestor of the nodes walked, as the climb below ends there. An element
// gives its own label first and then its attributes in their order; each entry appears once,
// however many chains take it.
Entries plainEntries(const DocNode& root, const QueryGroup& group) {
  MatchContext context;
  Entries expected;
  forEachSearched(root, [&](const DocNode& n) {
    if (anyAccepts(group, ExtractKind::None, n, context)) expected.push_back(nodeLabel(n));
    // A text of nothing but white space gives no entry, whatever the chains say.
    if (n.kind() == NodeKind::Text && n.data().find_first_not_of(" \t\n\r\f") != std::string_view::npos) {
      // A Text chain has to accept the direct parent, while a DeepText chain may accept any
      // ancestor below root. The parent exists, because a visited text lies inside one of root's
      // element children.
      bool taken = anyAccepts(group, ExtractKind::Text, *n.parent(), context);
      for (const DocNode* a = n.parent(); a != &root && !taken; a = a->parent()) {
        taken = anyAccepts(group, ExtractKind::DeepText, *a, context);
      }
      if (taken) expected.push_back(entryLabel(selector::Entry{&n, selector::Entry::kText}));
    }
    const std::span<const document::NodeAttr> attrs = n.attributes();
    for (uint32_t j = 0; j < attrs.size(); ++j) {
      // Attributes are taken by index, so two with the same key would give an entry each.
      if (anyAccepts(group, ExtractKind::Attr, n, context, attrs[j].key())) {
        expected.push_back(entryLabel(selector::Entry{&n, j}));
      }
    }
  });
  return expected;
}

size_t checkRandomMatches(std::mt19937& rng, int trees, const MatchCheck& check) {
  size_t matched = 0;
  for (int tree = 0; tree < trees; ++tree) {
    const std::string markup = "<!--pq--><html lang=fr><body>" + randomMatchingMarkup(rng, 6) +
                               randomMatchingMarkup(rng, 5) + "</body></html>";
    auto doc = buildTree(markup);
    const auto index = selector::DocumentIndex::build(*doc->root);
    // Follows the fixed start of the markup: the comment, its sibling html, then body. A change to
    // that start has to be made here too.
    const DocNode* body = doc->root->firstChild()->nextSibling()->firstChild();
    for (int q = 0; q < 20; ++q) {
      const std::string text = randomMatchingSelector(rng);
      selector::QueryResult compiled = selector::compileQuery(text);
      EXPECT_TRUE(compiled.has_value()) << text;
      // The function returns a value, so ASSERT_TRUE cannot be used here; the early return takes
      // its place.
      if (!compiled.has_value()) return matched;
      for (const DocNode* root : {static_cast<const DocNode*>(doc->root), body}) {
        const std::vector<const DocNode*> expected = plainMatches(*root, compiled.value());
        // Counted before the check runs, so the total includes the case that failed. A total of 0
        // means that no selector was expected to find anything.
        matched += expected.size();
        check(*root, compiled.value(), *index, expected, text + " on " + markup + " from " + nodeLabel(*root));
        // A fatal failure inside check leaves only check itself, so it has to be asked for here to
        // stop the loops.
        if (::testing::Test::HasFatalFailure()) return matched;
      }
    }
  }
  return matched;
}

size_t checkRandomEntries(std::mt19937& rng, int trees, const EntryCheck& check) {
  size_t entries = 0;
  for (int tree = 0; tree < trees; ++tree) {
    const std::string markup = "<html><body>" + randomEntryMarkup(rng, 5) + "</body></html>";
    auto doc = buildTree(markup);
    const auto index = selector::DocumentIndex::build(*doc->root);
    for (int q = 0; q < 20; ++q) {
      const std::string text = randomEntrySelector(rng);
      selector::QueryResult compiled = selector::compileQuery(text);
      EXPECT_TRUE(compiled.has_value()) << text;
      if (!compiled.has_value()) return entries;
      const Entries expected = plainEntries(*doc->root, compiled.value());
      entries += expected.size();
      // The check receives the selector as text, not compiled, and so compiles it itself if it
      // needs the group.
      check(*doc->root, text, *index, expected, text + " on " + markup);
      if (::testing::Test::HasFatalFailure()) return entries;
    }
  }
  return entries;
}

std::string entryLabel(const selector::Entry& entry) {
  const DocNode& n = *entry.node;
  if (entry.part == selector::Entry::kWholeNode) return nodeLabel(n);
  if (entry.part == selector::Entry::kText) return "\"" + std::string(n.data()) + "\"";
  // Any part other than the two marks is an index into the node's attributes, as plainEntries sets
  // it; the label then reads like "@class=x".
  const document::NodeAttr& a = n.attributes()[entry.part];
  return "@" + std::string(a.key()) + "=" + std::string(a.value());
}

Entries entryLabels(const std::vector<selector::Entry>& entries) {
  Entries out;
  for (const selector::Entry& e : entries) out.push_back(entryLabel(e));
  return out;
}

Entries entryLabels(const selector::QueryItems& items) {
  Entries out;
  for (size_t i = 0; i < items.size(); ++i) out.push_back(entryLabel(items.entry(i)));
  return out;
}

}  // namespace testing_support
