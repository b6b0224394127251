#pragma once
// serializeNode: the outer HTML of one node, in sivo's output format.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "document/dom.hpp"

namespace document {

// The outer HTML of `node` (an element, text or comment node) and
// everything below it. Fails with "html: void element <NAME> has child
// nodes" when the node or any element below it has a void name and
// children; then no text is returned. Does not recurse, so any depth is
// fine.
base::Result<std::string> serializeNode(const DocNode& node);

// Appends the outer HTML of `node` to `out`. On failure `out` is cut back
// to the length it had on entry and the error is returned.
base::Result<void> appendOuterHtml(const DocNode& node, std::string& out);

// The same, handing `out` to `flush` whenever it holds at least `flushAt`
// bytes between two nodes (flush must empty it), so that a huge node never
// stands whole in memory. What was flushed cannot be taken back: meant for
// trees without a child of a void element, where writing cannot fail. On a
// failure nonetheless, `out` is cut back as far as it still can be.
base::Result<void> appendOuterHtml(const DocNode& node, std::string& out, size_t flushAt,
                                   const std::function<void(std::string&)>& flush);

// Writes the outer HTML of one node in steps: each call to write() appends
// the next bytes, so a node as large as the whole document can be shown from
// its start without being written whole. The bytes of all calls together
// are exactly those appendOuterHtml appends for the node. The tree must
// outlive the writer; the writer does not recurse either.
class OuterHtmlWriter {
 public:
  // Where writing stands, as plain data: a writer made again from a
  // position (with the same node and setting) goes on exactly from there.
  struct Position {
    const DocNode* node = nullptr;
    uint32_t step = 0;
    uint32_t attr = 0;
    size_t offset = 0;
  };

  // A writer at the start of `root`'s outer HTML. With `checkFirst` it
  // looks for what makes writing fail before it writes the first byte, so
  // that a failure comes before any output.
  explicit OuterHtmlWriter(const DocNode& root, bool checkFirst = false);
  // A writer at `at`, a position an earlier writer of the same node and
  // setting reported.
  OuterHtmlWriter(const DocNode& root, const Position& at);

  // Appends the next bytes to `out` until at least `atLeast` of them have
  // been appended or the outer HTML is complete; while checking first it
  // may return after a step of looking (about `atLeast` / 16 nodes) without
  // appending anything. Returns whether everything has been written. Fails
  // with the error appendOuterHtml gives when the node cannot be written:
  // without checkFirst the bytes appended so far are then left in `out`.
  // After the end, or a failure, further calls append nothing.
  base::Result<bool> write(std::string& out, size_t atLeast);

  // Where the writer stands now.
  const Position& position() const { return at_; }

 private:
  const DocNode* root_;
  Position at_;
};

// Whether any element under `root` (or `root` itself) has a void name and
// child nodes: the one thing that makes writing outer HTML fail. For a
// document node this is the fact recorded while parsing; other nodes are
// walked.
bool hasChildOfVoidElement(const DocNode& root);

}  // namespace document
