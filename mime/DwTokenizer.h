// The two tokenizers of the structured field bodies: RFC 822 (atoms and specials, for
// addresses, message ids and dates) and RFC 1521 (tokens and tspecials, for media types and
// dispositions); DwTokenString for the text between two tokens, and DwTextCollector, which
// puts parts of one text together without copying while they stay adjacent.
#pragma once

#include "DwString.h"

// Token types of both tokenizers.
enum {
  eTkError = -1,  // unterminated comment, quoted string or domain literal
  eTkNull = 0,    // end of the text
  eTkSpecial = 1,
  eTkAtom = 2,
  eTkComment = 3,
  eTkQuotedString = 4,
  eTkDomainLiteral = 5,
  eTkTspecial = 6,
  eTkToken = 7
};

class DwTokenizer {
 public:
  virtual ~DwTokenizer();

  // Reads the next token; after the end, or after an error, the type is eTkNull.
  void Next();
  // Passes over comments.
  void SkipComments() {
    while (m_iType == eTkComment) Next();
  }

  int Type() const { return m_iType; }
  DWORD TokenStart() const { return m_dwTokenStart; }
  DWORD TokenLength() const { return m_dwTokenLength; }
  DWORD TokenEnd() const { return m_dwTokenStart + m_dwTokenLength; }
  const char* TokenData() const { return m_string.data() + m_dwTokenStart; }
  DwString Token() const { return DwString(m_string, m_dwTokenStart, m_dwTokenLength); }
  // TRUE when the token is the one-byte special or tspecial c.
  BOOL IsSpecial(char c) const {
    return (m_iType == eTkSpecial || m_iType == eTkTspecial) && m_string.data()[m_dwTokenStart] == c;
  }

  // The token without the outer parentheses, quotes or brackets of a comment, quoted
  // string or domain literal, when they are present.
  void StrippedRange(DWORD* pdwStart, DWORD* pdwLength) const;
  DwString StrippedToken() const;

  const DwString& String() const { return m_string; }

 protected:
  explicit DwTokenizer(const DwString& str);
  // Reads the token that starts with a byte that is no control and no white space.
  virtual void ParseToken() = 0;
  // Reads a quoted string, comment or domain literal at m_dwNext; FALSE when the byte
  // there starts none of them.
  BOOL ParseDelimited();
  // Reads a byte of class bSpecialClass as a one-byte token of type iSpecialType, or else
  // a run of bytes without control, white-space or that class as type iRunType.
  void ParseSpecialOrRun(BYTE bSpecialClass, int iSpecialType, int iRunType);

  DwString m_string;
  DWORD m_dwTokenStart;
  DWORD m_dwTokenLength;
  DWORD m_dwNext;
  int m_iType;
};

class DwRfc822Tokenizer : public DwTokenizer {
 public:
  explicit DwRfc822Tokenizer(const DwString& str);
  ~DwRfc822Tokenizer() override;

 protected:
  void ParseToken() override;
};

class DwRfc1521Tokenizer : public DwTokenizer {
 public:
  explicit DwRfc1521Tokenizer(const DwString& str);
  ~DwRfc1521Tokenizer() override;

 protected:
  void ParseToken() override;
};

// The text [dwStart, dwEnd) without the white space at either end.
DwString DwTrimmed(const DwString& text, DWORD dwStart, DWORD dwEnd);

// The text from the start of one token to the end of another.
class DwTokenString {
 public:
  explicit DwTokenString(const DwString& str);
  void SetFirst(const DwTokenizer& tkzr);
  void SetLast(const DwTokenizer& tkzr);
  DWORD Start() const { return m_dwStart; }
  DWORD Length() const { return m_dwLength; }
  DwString Tokens() const { return DwString(m_string, m_dwStart, m_dwLength); }

 private:
  DwString m_string;
  DWORD m_dwStart;
  DWORD m_dwLength;
};

// Builds a text from pieces of one source text. While every piece follows the previous one
// directly (or after exactly one space, for AddSpaced) the result is a substring of the
// source; only pieces that are not adjacent make it copy. The collector keeps its own
// reference-counted copy of the source, so a temporary source cannot leave it dangling.
class DwTextCollector {
 public:
  explicit DwTextCollector(const DwString& src);
  // Appends source bytes [dwPos, dwPos + cb).
  void Add(DWORD dwPos, DWORD cb);
  // Appends them after one space unless the text is still empty.
  void AddSpaced(DWORD dwPos, DWORD cb);
  void Clear();
  BOOL IsEmpty() const { return m_bCopied ? m_copy.empty() : m_dwLength == 0; }
  DwString Result() const;

 private:
  void StartCopy();

  const DwString m_src;
  DWORD m_dwStart;
  DWORD m_dwLength;
  BOOL m_bCopied;
  DwString m_copy;
};
