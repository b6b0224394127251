#pragma once
// TokenStream: the tokenization stage of the HTML parser.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/arena.hpp"
#include "document/dom.hpp"
#include "document/token.hpp"

namespace document {

// Turns the input text into tokens, one per call of next(). The text and
// the arena must outlive the stream and every token it returns.
class TokenStream {
 public:
  TokenStream(std::string_view text, Arena& arena);

  // Reads the next token into `tok`; EndOfInput once the input is consumed
  // (and on every later call).
  void next(Token& tok);
  Token next() {
    Token tok;
    next(tok);
    return tok;
  }

  // Whether "<![CDATA[" starts a CDATA section; the tree builder sets it
  // before each call of next() (true when the current node is an SVG or
  // MathML element).
  void setCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }

  // How many bytes of the text have been read into tokens.
  size_t position() const { return pos_; }

  // Cancels the switch to RCDATA, raw text, script data or plaintext that
  // the tokenizer made after the start tag it has just delivered.
  void cancelRawText();

 private:
  // The tokenizer states that persist between tokens; the states inside
  // one piece of markup live in the functions that read it.
  enum class State : uint8_t { Data, RcData, RawText, ScriptData, PlainText };
  // How a run of text is rewritten: which bytes are special in it.
  enum class RunKind : uint8_t { Text, Attribute, Comment, Raw };

  bool readMarkup(Token& tok);
  bool readTag(bool endTag, Token& tok);
  void emitTag(bool endTag, std::string_view rawName, bool upper, size_t gt, Token& tok);
  Token readComment();
  Token readBogusComment(size_t start);
  Token readDoctype();
  bool readCdata(Token& tok);
  size_t findMarkup(size_t from, bool& needsRewrite, bool& hasNul) const;
  size_t findRawEnd(size_t from) const;
  size_t findScriptEnd(size_t from) const;
  bool isEndTagOf(size_t pos) const;
  std::string_view rewrite(std::string_view raw, RunKind kind);
  template <RunKind kKind>
  std::string_view rewriteAs(std::string_view raw);
  // `name` with ASCII capitals lowered (a copy in the arena when it has any).
  std::string_view lowered(std::string_view name, bool hasUpper) { return hasUpper ? lowerCopy(name) : name; }
  std::string_view lowerCopy(std::string_view name);

  std::string_view text_;
  Arena& arena_;
  size_t pos_ = 0;
  State state_ = State::Data;
  bool cdataAllowed_ = false;
  // The name of the element whose RCDATA, raw text or script data is read.
  std::string_view rawName_;
  // Reused between tokens: the attributes of a tag.
  std::vector<NodeAttr> attrs_;
};

// A doctype token's text split into its parts.
struct DoctypeParts {
  // The name up to the first whitespace, as written, and lowered (every
  // letter, not only ASCII).
  std::string_view rawName;
  std::string name;
  // The identifiers, each with a flag telling whether it is present.
  std::string_view publicId;
  std::string_view systemId;
  bool hasPublic = false;
  bool hasSystem = false;
  // Whether everything after the name is well formed: nothing but
  // whitespace; or "public" / "system" (any ASCII case) followed by a quoted
  // identifier, a public one optionally followed by whitespace and a quoted
  // system identifier, with nothing after a system identifier and only
  // whitespace after a lone public one.
  bool wellFormed = true;
};

// Splits the text of a doctype token (Token::data). Views point into `text`.
DoctypeParts splitDoctype(std::string_view text);

}  // namespace document
