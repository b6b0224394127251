/*
 * Checks the selector matcher's accepts against a second matcher that recomputes every answer from
 * the tree. Random markup and random selectors are compiled once per query, then each node is put
 * both to NaiveMatcher and to accepts, and the two must agree. The MatchContext given to accepts
 * lives for one query over one tree, so answers for later nodes can rest on what earlier nodes
 * left in it; visiting in document order and in shuffled order tests that state. A table of single
 * cases with fixed answers covers attribute, name and state tests.
 */
#include "selector/accepts.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "selector/compile.hpp"
#include "selector/nth.hpp"
#include "selector/text_fold.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using document::DocNode;
using document::NodeKind;
using testing_support::buildTree;

// The matching rules written out directly: chains recursively from the
// subject, every candidate tried, :has scanning the subtree, positions
// counted among the siblings, languages found by climbing, texts gathered
// anew. Slow, plain, and the yardstick for the pruned matcher and the
// facts it keeps.
class NaiveMatcher {
 public:
  // Matching starts at the last compound of a chain, the subject, and works leftwards. A chain
  // needs at least one compound, or size() - 1 would wrap around.
  bool group(const QueryGroup& g, const DocNode& n) {
    for (const QueryChain& c : g.chains) {
      if (chain(c, c.compounds.size() - 1, n)) return true;
    }
    return false;
  }

 private:
  // Asks whether compounds 0 to k can be laid out with compound k on n. combinators[k - 1] joins
  // compounds k - 1 and k. Each candidate is tried with the whole rest of the chain, so a near
  // ancestor that fails further left does not hide a farther one that fits.
  bool chain(const QueryChain& c, size_t k, const DocNode& n) {
    if (!compound(c.compounds[k], n)) return false;
    if (k == 0) return true;
    switch (c.combinators[k - 1]) {
      case CombinatorKind::Descendant:
        for (const DocNode* a = n.parent(); a != nullptr; a = a->parent()) {
          if (chain(c, k - 1, *a)) return true;
        }
        return false;
      case CombinatorKind::Child: return n.parent() != nullptr && chain(c, k - 1, *n.parent());
      case CombinatorKind::NextSibling: {
        const DocNode* s = n.prevSibling();
        // Only text and comments are stepped over; a sibling of another kind ends the search as
        // the sole candidate.
        while (s != nullptr && (s->kind() == NodeKind::Text || s->kind() == NodeKind::Comment))
          s = s->prevSibling();
        return s != nullptr && chain(c, k - 1, *s);
      }
      case CombinatorKind::SubsequentSibling:
        // Text siblings are candidates here, because :contains can accept a text node. With
        // x<b></b> under one parent, a first compound holding only :contains(x) is met by the text
        // for "~ b", while "+ b" steps over that text and finds nothing.
        for (const DocNode* s = n.prevSibling(); s != nullptr; s = s->prevSibling()) {
          if (chain(c, k - 1, *s)) return true;
        }
        return false;
    }
    return false;
  }

  bool compound(const CompoundTest& c, const DocNode& n) {
    // A compound without tests accepts any element but no text, comment or document node. With
    // tests, refusing other node kinds is left to each test.
    if (c.tests.empty()) return n.kind() == NodeKind::Element;
    for (const SimpleTest& t : c.tests) {
      if (!simple(t, n)) return false;
    }
    return true;
  }

  bool simple(const SimpleTest& t, const DocNode& n) {
    switch (t.kind) {
      // The kind is checked first, since a text node that fails the inner group would otherwise
      // pass :not.
      case TestKind::Not: return n.kind() == NodeKind::Element && !group(*t.group, n);
      // The inner chain may climb past n, as chain() knows no scope. In <a><c><b></b></c></a>,
      // c:has(a b) accepts c: b lies below c, and the climb from b goes through c to a.
      case TestKind::Has: return n.kind() == NodeKind::Element && hasDescendant(*t.group, n);
      case TestKind::HasChild:
        if (n.kind() != NodeKind::Element) return false;
        for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
          if (group(*t.group, *c)) return true;
        }
        return false;
      case TestKind::Nth:
      case TestKind::OnlyChild: return nth(t, n);
      case TestKind::Lang:
        // The climb starts at n and does not stop at the first lang found: inside <a lang=en><b
        // lang=fr>, b still answers to :lang(en) through a. Text nodes take part by way of their
        // ancestors.
        for (const DocNode* x = &n; x != nullptr; x = x->parent()) {
          if (x->kind() != NodeKind::Element) continue;
          for (const document::NodeAttr& a : x->attributes()) {
            const std::string_view v = a.value();
            // The value must equal the text or go on with a dash: "en" takes "en" and "en-us",
            // while "e" fails on "en" because the next character is n. The index stays in range,
            // as a matching prefix of another length means a longer value.
            if (a.key() == "lang" && v.substr(0, t.text.size()) == t.text &&
                (v.size() == t.text.size() || v[t.text.size()] == '-')) {
              return true;
            }
          }
        }
        return false;
      // Only the node's text is lower-cased here, so t.text has to be lower-case already.
      case TestKind::TextContains: return toLower(text(n, t.own)).find(t.text) != std::string::npos;
      case TestKind::TextRegex: return RE2::PartialMatch(text(n, t.own), *t.regex);
      // The remaining kinds are asked of accepts itself. For them the comparison covers how
      // answers combine along chains and groups, not the answers; kTestCases states some of those
      // outright.
      default: return accepts(t, n, context_);
    }
  }

  // N's position among its parent's element children (of its name with
  // ofType), from the first or the last.
  bool nth(const SimpleTest& t, const DocNode& n) {
    const DocNode* p = n.parent();
    // Children of the document node have no position, so the html element fails every :nth test
    // and :only-child too.
    if (n.kind() != NodeKind::Element || p == nullptr || p->kind() == NodeKind::Document) return false;
    int64_t pos = 0;
    int64_t count = 0;
    for (const DocNode* c = p->firstChild(); c != nullptr; c = c->nextSibling()) {
      if (c->kind() != NodeKind::Element || (t.ofType && c->data() != n.data())) continue;
      ++count;
      if (c == &n) pos = count;
    }
    if (t.kind == TestKind::OnlyChild) return count == 1;
    // Positions count from 1. With five children counted, the fourth has pos 4, and from the end 5
    // - 4 + 1 = 2.
    return nthAccepts(t.nth, t.last ? count - pos + 1 : pos);
  }

  // The deep text of `n` (own text with `own`): its text nodes' data in
  // document order, through elements only.
  static std::string text(const DocNode& n, bool own) {
    // A text node has deep text but no own text, which is why :contains can accept it.
    if (n.kind() == NodeKind::Text) return own ? "" : std::string(n.data());
    std::string out;
    if (n.kind() != NodeKind::Element) return out;
    for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
      if (c->kind() == NodeKind::Text) {
        out += c->data();
      } else if (!own) {
        // Comments come back empty from this call, so the texts around one join up. For
        // <p><b>xy</b>z</p> the deep text is xyz and the own text z.
        out += text(*c, false);
      }
    }
    return out;
  }

  // Tries nodes below n in document order, never n itself, and stops at the first hit.
  bool hasDescendant(const QueryGroup& g, const DocNode& n) {
    for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
      if (group(g, *c) || hasDescendant(g, *c)) return true;
    }
    return false;
  }

  MatchContext context_;
};

// Random small trees of a, b and c elements with text and comments.
std::string randomMarkup(std::mt19937& rng, int depth) {
  static const char* kTags[] = {"a", "b", "c"};
  std::string out;
  // Up to three children, each an element four times in six. Depth 6 allows seven levels of
  // elements, since depth 0 still writes elements but leaves them empty.
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; ++i) {
    switch (rng() % 6) {
      case 0: out += "x"; break;
      case 1: out += "<!--x-->"; break;
      default: {
        std::string tag = kTags[rng() % 3];
        out += "<" + tag + (rng() % 3 == 0 ? " lang=en" : "") + ">";
        if (depth > 0) out += randomMarkup(rng, depth - 1);
        out += "</" + tag + ">";
      }
    }
  }
  return out;
}

// Declared ahead because the two generators call each other; nesting drops by one at each :not,
// :has or :haschild and ends the recursion at 0.
std::string randomCompound(std::mt19937& rng, int nesting);

std::string randomSelector(std::mt19937& rng, int nesting) {
  static const char* kCombinators[] = {" ", " > ", " + ", " ~ "};
  std::string out = randomCompound(rng, nesting);
  int more = static_cast<int>(rng() % 4);
  for (int i = 0; i < more; ++i) {
    out += kCombinators[rng() % 4];
    out += randomCompound(rng, nesting);
  }
  return out;
}

std::string randomCompound(std::mt19937& rng, int nesting) {
  static const char* kHeads[] = {"a", "b", "c", "*", ""};
  static const char* kTails[] = {":contains(x)", ":first-child", ":lang(en)", ":nth-child(odd)", ":empty"};
  std::string out = kHeads[rng() % 5];
  // An empty head forces a tail, so no compound comes out as an empty string.
  if (rng() % 3 == 0 || out.empty()) out += kTails[rng() % 5];
  if (nesting > 0 && rng() % 4 == 0) {
    static const char* kNested[] = {":not(", ":has(", ":haschild("};
    out += kNested[rng() % 3] + randomSelector(rng, nesting - 1) + ")";
  }
  return out;
}

TEST(AcceptsTest, AgreesWithTheNaiveRulesOnRandomTrees) {
  // The fixed seed lets a failure be repeated with the same build.
  std::mt19937 rng(12345);
  int compared = 0;
  int matched = 0;
  for (int tree = 0; tree < 300; ++tree) {
    std::string markup =
        "<html><body>" + randomMarkup(rng, 6) + randomMarkup(rng, 5) + randomMarkup(rng, 4) + "</body></html>";
    auto doc = buildTree(markup);
    for (int q = 0; q < 20; ++q) {
      std::string text = randomSelector(rng, 2);
      QueryResult compiled = compileQuery(text);
      ASSERT_TRUE(compiled.has_value()) << text << ": " << compiled.error().message;
      // Both contexts serve all nodes of this query; the second is told to remember from the first
      // node on, and must not answer differently for it.
      MatchContext context;
      MatchContext remembering;
      remembering.rememberFromStart();
      NaiveMatcher naive;
      for (const DocNode* n = doc->root; n != nullptr;) {
        const bool expected = naive.group(compiled.value(), *n);
        matched += expected ? 1 : 0;
        ASSERT_EQ(accepts(compiled.value(), *n, context), expected)
            << text << " on " << markup << " at " << testing_support::nodeLabel(*n);
        ASSERT_EQ(accepts(compiled.value(), *n, remembering), expected)
            << text << " on " << markup << " at " << testing_support::nodeLabel(*n) << " (remembering)";
        ++compared;
        n = document::nextInTree(n, doc->root);
      }
    }
  }
  // Guards against a run that proves little: 300 trees by 20 selectors make 6,000 pairs, so this
  // asks for just over 8 nodes a pair, and the next line for matches on more than one node in
  // twenty.
  EXPECT_GT(compared, 50000);
  EXPECT_GT(matched, compared / 20);
}

// The facts the matcher keeps are worked out only as far as asked: asked
// about the nodes in any order, with the tests that read them (positions
// from either end and by name, languages, deep and own texts, short and
// long), it still answers as the plain rules do.
TEST(AcceptsTest, FactsAgreeWithThePlainRulesInAnyOrder) {
  static const char* kTests[] = {
      ":nth-child(2n+1)",   ":nth-last-child(2)",
      ":nth-of-type(odd)",  ":nth-last-of-type(1)",
      ":only-child",        ":only-of-type",
      ":first-of-type",     ":last-child",
      ":lang(en)",          ":lang(e)",
      ":contains(xy)",      ":contains('x y')",
      ":containsown(y)",    ":matches(x\\s*y)",
      ":matchesown(^y)",    ":contains('yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyxy')",
      ":has(:contains(y))", ":not(:lang(en))",
  };
  static const char* kCombinators[] = {" ", " > ", " + ", " ~ "};
  std::mt19937 rng(4242);
  int matched = 0;
  for (int tree = 0; tree < 200; ++tree) {
    std::string markup = "<html><body>" + randomMarkup(rng, 6) + randomMarkup(rng, 5) + "</body></html>";
    // Words split over text nodes and one long run of them.
    for (size_t at = markup.find(">x"); at != std::string::npos; at = markup.find(">x", at + 1)) {
      // The search resumes after the > just handled; starting at it again would find the "x " put
      // there and never end.
      markup.replace(at + 1, 1, rng() % 4 == 0 ? std::string(70, 'y') + "x" : rng() % 2 == 0 ? "x " : "y");
    }
    auto doc = buildTree(markup);
    std::vector<const DocNode*> nodes;
    for (const DocNode* n = doc->root; n != nullptr; n = document::nextInTree(n, doc->root)) nodes.push_back(n);
    for (int q = 0; q < 10; ++q) {
      std::string text = std::string(rng() % 2 == 0 ? "b" : "*") + kTests[rng() % std::size(kTests)];
      // Half the selectors get a left side that is a bare test, which may also accept text nodes.
      if (rng() % 2 == 0) text = std::string(kTests[rng() % std::size(kTests)]) + kCombinators[rng() % 4] + text;
      QueryResult compiled = compileQuery(text);
      ASSERT_TRUE(compiled.has_value()) << text << ": " << compiled.error().message;
      MatchContext context;
      NaiveMatcher naive;
      // Shuffled anew for each selector, so a node's position or text may be asked for before its
      // earlier siblings or its parent have been seen.
      std::shuffle(nodes.begin(), nodes.end(), rng);
      for (const DocNode* n : nodes) {
        const bool expected = naive.group(compiled.value(), *n);
        matched += expected ? 1 : 0;
        ASSERT_EQ(accepts(compiled.value(), *n, context), expected)
            << text << " on " << markup << " at " << testing_support::nodeLabel(*n);
      }
    }
  }
  // 200 trees by 10 selectors give 2,000 runs, so this wants more than one match a run on average.
  EXPECT_GT(matched, 2000);
}

// Single tests on one element, each with a fresh context.
struct TestCase {
  std::string_view markup;  // the body's first child is the node asked about
  std::string_view selector;
  bool accepted;
};

// Names and keys count exactly as stored, so P is not p and ID is not id, and a later duplicate id
// or class attribute still counts. For a-b, |=a- fails because the character after the prefix is
// b, not a dash.
const TestCase kTestCases[] = {
    {"<p a='Straße'></p>", "p[a='STRASSE' i]", false},  // simple folding keeps ß
    {"<p a='ſ'></p>", "p[a='S' i]", true},              // long s folds to s
    {"<p a='ΣΑΣ'></p>", "p[a$='σ' i]", true},
    {"<p a='x y'></p>", "p[a~='Y' i]", true},
    {"<p a='EN-us'></p>", "p[a|='en' i]", true},
    {"<p a='\xC2\xA0'></p>", "p[a*='']", false},  // blank: no-break space
    {"<p a='\xC2\xA0x'></p>", "p[a*='']", true},
    {"<p a='a-b'></p>", "p[a|=a-b]", true},
    {"<p a='a-b'></p>", "p[a|=a-]", false},
    {"<p a=''></p>", "p[a='']", true},
    {"<p a=''></p>", "p[a~='']", false},
    {"<p a=''></p>", "p[a#=^$]", true},
    {"<P></P>", "p", false},
    {"<p ID=x></p>", "#x", false},
    {"<p id=x id=y></p>", "#y", true},
    {"<p class='x' class='a y'></p>", ".y", true},
    {"<input type=Radio checked>", ":checked", true},
    {"<menuitem type=checkbox checked></menuitem>", ":checked", true},
    {"<link href>", ":enabled", true},
    {"<link href>", ":link", true},
    {"<option disabled></option>", ":disabled", true},
    {"<p>x</p>", ":contains(x)", true},
    {"<p>x</p>", ":matches(x):containsown(x)", true},
    {"<p><b>xy</b>z</p>", ":matchesown(^z$):contains(xyz)", true},
};

TEST(AcceptsTest, SingleTests) {
  for (const TestCase& c : kTestCases) {
    auto doc = buildTree("<html><body>" + std::string(c.markup) + "</body></html>");
    // From the document node the steps lead to html, body and the case's own node; empty markup
    // would leave a null pointer here.
    const DocNode& node = *doc->root->firstChild()->firstChild()->firstChild();
    QueryResult compiled = compileQuery(c.selector);
    ASSERT_TRUE(compiled.has_value()) << c.selector;
    EXPECT_EQ(accepts(compiled.value(), node), c.accepted) << c.selector << " on " << c.markup;
  }
}

}  // namespace
}  // namespace selector
