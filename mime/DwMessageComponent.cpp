// The node base: text, modified flag and its propagation to the ancestors.
#include "DwMessageComponent.h"

DwMessageComponent::DwMessageComponent()
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_bModified(false),
      m_bUnparsedRest(false),
      m_pParent(nullptr),
      m_iClassId(kCidMessageComponent),
      m_dwNodeBudget(kBudgetUnset),
      m_pszClassName("DwMessageComponent") {}

// The copy starts with no parent and an unset budget, so a clone is the top of a tree of its own
// and its allowance is counted afresh from its own text when its first node asks.
DwMessageComponent::DwMessageComponent(const DwMessageComponent& other)
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_string(other.m_string),
      m_bModified(other.m_bModified),
      m_bUnparsedRest(other.m_bUnparsedRest),
      m_pParent(nullptr),
      m_iClassId(other.m_iClassId),
      m_dwNodeBudget(kBudgetUnset),
      m_pszClassName(other.m_pszClassName) {}

DwMessageComponent::DwMessageComponent(const DwString& str, DwMessageComponent* pParent)
    : m_dwMarker(DW_COMPONENT_MARKER),
      m_string(str),
      m_bModified(false),
      m_bUnparsedRest(false),
      m_pParent(pParent),
      m_iClassId(kCidMessageComponent),
      m_dwNodeBudget(kBudgetUnset),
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

// The parent's SetModified walks the parent's own chain, so every ancestor up to the top is
// flagged, while this node's cleared flag makes its next Assemble keep the new text rather than
// rebuild it from its old parts.
void DwMessageComponent::FromString(const DwString& str) {
  m_string = str;
  m_bModified = false;
  if (m_pParent) m_pParent->SetModified();
}

void DwMessageComponent::FromString(const char* psz) { FromString(DwString(psz)); }

// Every node from here to the top is flagged, so an Assemble started at the top, which returns at
// once for an unmodified node, reaches the change through each ancestor.
void DwMessageComponent::SetModified() {
  for (DwMessageComponent* p = this; p; p = p->m_pParent) p->m_bModified = true;
}

void DwMessageComponent::BeginParse() {
  m_bModified = false;
  // Only the top resets the allowance; a child starting its own Parse leaves what the tree has
  // left alone.
  if (m_pParent == nullptr) m_dwNodeBudget = kBudgetUnset;
}

BOOL DwMessageComponent::TakeNodeMemory(DWORD cb) {
  // The allowance lives only in the top node, found by walking the parents.
  DwMessageComponent* pTop = this;
  while (pTop->m_pParent) pTop = pTop->m_pParent;
  if (pTop->m_dwNodeBudget == kBudgetUnset) {
    // Example: a top text of 1000 bytes gives 262144 + 6000 = 268144 bytes. The sum is formed in
    // 64 bits so that a length near 4 GB cannot wrap, and it is capped one below kBudgetUnset so
    // that the budget never reads as unset again.
    ULONGLONG qw = DW_NODE_ALLOWANCE + (ULONGLONG)pTop->m_string.length() * DW_NODE_BYTES_PER_TEXT_BYTE;
    pTop->m_dwNodeBudget = qw < kBudgetUnset ? (DWORD)qw : kBudgetUnset - 1;
  }
  // A refused request takes nothing, so a later smaller one may still succeed.
  if (pTop->m_dwNodeBudget < cb) return FALSE;
  pTop->m_dwNodeBudget -= cb;
  return TRUE;
}
