// The node base: text, modified flag and its propagation to the ancestors.
#include "DwMessageComponent.h"

DwMessageComponent::DwMessageComponent()
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_bModified(false),
      m_pParent(nullptr),
      m_iClassId(kCidMessageComponent),
      m_pszClassName("DwMessageComponent") {}

DwMessageComponent::DwMessageComponent(const DwMessageComponent& other)
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_string(other.m_string),
      m_bModified(other.m_bModified),
      m_pParent(nullptr),
      m_iClassId(other.m_iClassId),
      m_pszClassName(other.m_pszClassName) {}

DwMessageComponent::DwMessageComponent(const DwString& str, DwMessageComponent* pParent)
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_string(str),
      m_bModified(false),
      m_pParent(pParent),
      m_iClassId(kCidMessageComponent),
      m_pszClassName("DwMessageComponent") {}

DwMessageComponent::~DwMessageComponent() {}

DwMessageComponent& DwMessageComponent::operator=(const DwMessageComponent& other) {
  if (this != &other) {
    m_string = other.m_string;
    m_bModified = other.m_bModified;
  }
  return *this;
}

void DwMessageComponent::DebugPrint(void* pTarget, int iDepth) const {}

void DwMessageComponent::Validate() {}

void DwMessageComponent::FromString(const DwString& str) {
  m_string = str;
  m_bModified = false;
  if (m_pParent) m_pParent->SetModified();
}

void DwMessageComponent::FromString(const char* psz) { FromString(DwString(psz)); }

void DwMessageComponent::SetModified() {
  for (DwMessageComponent* p = this; p; p = p->m_pParent) p->m_bModified = true;
}
