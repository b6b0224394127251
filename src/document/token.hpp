#pragma once
// Tokens as TokenStream hands them to TreeBuilder.

#include <cstdint>
#include <span>
#include <string_view>

#include "document/dom.hpp"
#include "document/tag.hpp"

namespace document {

enum class TokenKind : uint8_t { Text, StartTag, EndTag, Comment, Doctype, EndOfInput };

// One token. Every view stays valid as long as the input text and the arena
// the stream writes into: strings that could be taken unchanged are views
// into the input, rewritten ones (line endings, NUL, references, lowered
// names) are copies in the arena.
struct Token {
  TokenKind kind = TokenKind::EndOfInput;
  // Text: all the text between two pieces of markup; start and end tag: the
  // name, ASCII capitals lowered; comment: its text; doctype: the doctype
  // text after "<!DOCTYPE" and its whitespace, up to the ">".
  std::string_view data;
  // Start and end tag: the id of the name; Unknown for other names.
  TagId id = TagId::Unknown;
  // Start tag: its attributes in source order (namespace empty), in the arena.
  std::span<const NodeAttr> attrs;
  // Start tag: whether the character before its closing ">" is "/".
  bool selfClosing = false;
  // Text: whether it may hold NUL bytes (only text of the data state can;
  // elsewhere the tokenizer replaces them).
  bool hasNul = false;
};

}  // namespace document
