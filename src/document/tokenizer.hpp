#pragma once
// TokenStream: the tokenization stage of the HTML parser.

#include <string_view>

#include "document/arena.hpp"
#include "document/token.hpp"

namespace document {

// Turns the input text into tokens, one per call of next(). The text and
// the arena must outlive the stream and every token it returns.
class TokenStream {
 public:
  TokenStream(std::string_view text, Arena& arena);

  // The next token; EndOfInput once the input is consumed (and on every
  // later call).
  Token next();

  // Whether "<![CDATA[" starts a CDATA section; the tree builder sets it
  // before each call of next() (true when the current node is an SVG or
  // MathML element).
  void setCdataAllowed(bool allowed);

  // Cancels the switch to RCDATA, raw text, script data or plaintext that
  // the tokenizer made after the start tag it has just delivered.
  void cancelRawText();

 private:
  struct Impl;
  // The implementation fills in its own state here.
};

}  // namespace document
