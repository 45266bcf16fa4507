// The base of the parsed bodies of header fields. Each structured field body parses its
// field's text into its own parts and, once changed, rebuilds the text in its own format.
#pragma once

#include "DwMessageComponent.h"

class DwFieldBody : public DwMessageComponent {
 public:
  ~DwFieldBody() override;

 protected:
  DwFieldBody();
  DwFieldBody(const DwFieldBody& other);
  DwFieldBody(const DwString& str, DwMessageComponent* pParent);

  // Where the body starts on its line and whether a rebuilt body may be folded. Rebuilt
  // fields are never folded; the values only keep the node's documented layout.
  int m_iLineOffset;
  int m_iFolding;
};
