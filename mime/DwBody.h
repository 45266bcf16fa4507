// The body of an entity. For a multipart entity it holds the preamble, the body parts and
// the epilogue; for a message entity the embedded message; any other body is only text.
#pragma once

#include "DwMessageComponent.h"

class DwBodyPart;
class DwMediaType;
class DwMessage;

// Bodies nested deeper than this keep their text unparsed, so that a message built to nest
// without end cannot exhaust the stack.
#define DW_MAX_NESTING 100

class DwBody : public DwMessageComponent {
 public:
  DwBody();
  DwBody(const DwBody& other);
  DwBody(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwBody() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  DWORD NumBodyParts() const { return m_parts.Count(); }
  // Throws DwBoundsException for an index outside 0..NumBodyParts()-1.
  DwBodyPart* BodyPartAt(DWORD dwIndex) const { return m_parts.At(dwIndex); }
  // Appends a part, takes ownership and marks the body modified; FALSE (part deleted) when
  // the list cannot grow.
  BOOL AddBodyPart(DwBodyPart* pPart);

  // The embedded message of a "message" body, or null.
  DwMessage* Message() const { return m_pMessage; }
  // Takes ownership; deletes the old embedded message.
  void SetMessage(DwMessage* pMessage);

  const DwString& Preamble() const { return m_preamble; }
  void SetPreamble(const DwString& str);
  // The text after the closing delimiter's line; when the tree's allowance for nodes ran
  // out (or memory did), the rest of the text from the delimiter of the first part not
  // made, which is then written back without a closing delimiter of its own.
  const DwString& Epilogue() const { return m_epilogue; }
  // FALSE when the epilogue holds such an unparsed rest.
  BOOL IsClosed() const { return m_bClosed; }

  // How many bodies enclose this one.
  int NestingLevel() const;

 private:
  // The media type of the entity that owns this body (0 when it has no Content-Type), its
  // boundary, and its parsed Content-Type (null when there is none to change).
  int EntityType(BOOL bAttach, DwString* pBoundary, DwMediaType** ppType) const;
  void ParseMultipart(const DwString& boundary);
  void AssembleMultipart(DwMediaType* pType);
  void DeleteChildren();

  DwString m_preamble;
  DwString m_epilogue;
  DwNodeList<DwBodyPart> m_parts;
  DwMessage* m_pMessage;
  BOOL m_bClosed;
};

// Finds the next multipart delimiter of the boundary in text at or after dwFrom. A
// delimiter is "--" boundary at the start of the text or right after LF or CR LF (which
// then belong to it), followed by "--" for the closing one, and then only SP or CR up to
// an LF. *pdwDelimiter gets where the delimiter starts (its LF or CR LF included),
// *pdwNextStart where the text after its line starts, *pbClosing whether it closes. When
// there is none, both positions are the text's end and it counts as closing.
void FindBoundary(const DwString& text, DWORD dwFrom, const DwString& boundary, DWORD* pdwDelimiter,
                  DWORD* pdwNextStart, BOOL* pbClosing);
