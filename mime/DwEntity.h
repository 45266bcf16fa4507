// Entities: a header block and a body. DwMessage is a whole message (or one embedded in a
// message body), DwBodyPart one part of a multipart body.
#pragma once

#include "DwBody.h"
#include "DwHeaders.h"

class DwEntity : public DwMessageComponent {
 public:
  ~DwEntity() override;

  void Parse() override;
  void Assemble() override;

  // Never null unless the entity could not allocate them.
  DwHeaders* Headers() const { return m_pHeaders; }
  DwBody* Body() const { return m_pBody; }

  // Splits an entity text into header text and body text. The blank line between them
  // belongs to neither; a text whose first line is no header line has no header text.
  static void SplitHeaderAndBody(const DwString& text, DwString* pHeaders, DwString* pBody);
  // The length of the header block at the start of a text, as SplitHeaderAndBody finds it.
  static DWORD HeaderLength(const char* p, DWORD cb);

 protected:
  DwEntity();
  DwEntity(const DwEntity& other);
  DwEntity(const DwString& str, DwMessageComponent* pParent);
  BOOL IsComplete() const { return m_pHeaders && m_pBody; }

  DwHeaders* m_pHeaders;
  DwBody* m_pBody;
};

class DwMessage : public DwEntity {
 public:
  DwMessage();
  DwMessage(const DwMessage& other);
  DwMessage(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMessage() override;

  // A message on the given text (not parsed yet), or null when out of memory.
  static DwMessage* NewMessage(const DwString& str, DwMessageComponent* pParent);

  DwMessageComponent* Clone() const override;
};

class DwBodyPart : public DwEntity {
 public:
  DwBodyPart();
  DwBodyPart(const DwBodyPart& other);
  DwBodyPart(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwBodyPart() override;

  // A body part on the given text (not parsed yet), or null when out of memory.
  static DwBodyPart* NewBodyPart(const DwString& str, DwMessageComponent* pParent);

  DwMessageComponent* Clone() const override;
};
