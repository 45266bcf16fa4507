// Unstructured field bodies (Subject and every field without a class of its own): words
// split at white space, RFC 1522 encoded words kept apart and decoded, the plain words
// between them joined into one word.
#pragma once

#include "DwFieldBody.h"

class DwEncodedWord : public DwMessageComponent {
 public:
  DwEncodedWord();
  DwEncodedWord(const DwEncodedWord& other);
  DwEncodedWord(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwEncodedWord() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  // Whether the text is an encoded word ("=?" ... "?=", 8 bytes at least) rather than
  // plain words.
  BOOL IsEncoded() const { return m_chEncoding != 0; }
  const DwString& Charset() const { return m_charset; }
  // 'Q', 'B' (in the case written) or another letter; 0 for plain words.
  char EncodingType() const { return m_chEncoding; }
  const DwString& EncodedText() const { return m_encodedText; }
  const DwString& DecodedText() const { return m_decodedText; }

  // Makes this plain words.
  void SetPlain(const DwString& str);

  // Whether a word has the form of an encoded word.
  static BOOL LooksEncoded(const char* p, DWORD cb);

 private:
  friend class DwText;
  void Decode();

  DwString m_charset;
  char m_chEncoding;
  DwString m_encodedText;
  DwString m_decodedText;
};

class DwText : public DwFieldBody {
 public:
  DwText();
  DwText(const DwText& other);
  DwText(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwText() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  DWORD NumEncodedWords() const { return m_words.Count(); }
  // Throws DwBoundsException for an index outside 0..NumEncodedWords()-1.
  DwEncodedWord* EncodedWordAt(DWORD dwIndex) const { return m_words.At(dwIndex); }

  // The decoded text (the words' decoded texts, one space between two words unless both
  // are encoded) and the charset of the first encoded word whose charset is not
  // "us-ascii". The same as parsing a DwText on the text, without building its nodes.
  static void DecodeText(const DwString& text, DwString* pDecoded, DwString* pCharset);

 private:
  // Appends a plain word with the given text; FALSE when out of memory.
  BOOL AddPlainWord(const DwString& str);

  DwNodeList<DwEncodedWord> m_words;
};
