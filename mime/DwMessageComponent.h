// The base of every node of the MIME tree: the node's text, its modified flag, its parent
// and its class. Parse goes from the text to the parts, Assemble from changed parts back to
// the text; a node nobody changed keeps its text byte for byte.
#pragma once

#include <cstdlib>
#include <cstring>

#include "DwException.h"
#include "DwString.h"

// Class ids of the tree's node classes.
enum {
  kCidError = -1,
  kCidUnknown = 0,
  kCidAddress = 1,
  kCidAddressList = 2,
  kCidBody = 3,
  kCidBodyPart = 4,
  kCidDispositionType = 5,
  kCidMechanism = 6,
  kCidMediaType = 7,
  kCidParameter = 8,
  kCidDateTime = 9,
  kCidEntity = 10,
  kCidField = 11,
  kCidFieldBody = 12,
  kCidGroup = 13,
  kCidHeaders = 14,
  kCidMailbox = 15,
  kCidMailboxList = 16,
  kCidMessage = 17,
  kCidMessageComponent = 18,
  kCidMsgId = 19,
  kCidStamp = 20,
  kCidText = 21,
  kCidEncodedWord = 22
};

#define DW_COMPONENT_MARKER 0x22222222

// The memory that parsing may spend on the nodes of one tree: a fixed allowance that every
// ordinary message stays within, and a few bytes for each byte of the text at its top.
// Whatever a parser cannot make nodes for within the allowance stays in the tree as text
// (see DwMessageComponent::TakeNodeMemory).
#define DW_NODE_ALLOWANCE (256u * 1024u)
#define DW_NODE_BYTES_PER_TEXT_BYTE 6u

// What one node of class T costs: the object, the allocator's overhead and its slot in a
// list (which may be twice the pointer after doubling).
template <class T>
constexpr DWORD DwNodeCost() {
  return (DWORD)(sizeof(T) + 16 + 2 * sizeof(void*));
}

class DwMessageComponent {
 public:
  DwMessageComponent();
  DwMessageComponent(const DwMessageComponent& other);
  DwMessageComponent(const DwString& str, DwMessageComponent* pParent);
  virtual ~DwMessageComponent();

  virtual void Parse() = 0;
  virtual void Assemble() = 0;
  // A deep copy of the same class with no parent, or null when out of memory.
  virtual DwMessageComponent* Clone() const = 0;
  virtual void DebugPrint(void* pTarget, int iDepth) const;
  virtual void Validate();

  // Replaces the text. The node's own flag is cleared and its ancestors are marked
  // modified, so that they assemble again around the new text; the node itself is not
  // parsed here.
  void FromString(const DwString& str);
  void FromString(const char* psz);
  const DwString& AsString() const { return m_string; }

  DwMessageComponent* Parent() const { return m_pParent; }
  void SetParent(DwMessageComponent* pParent) { m_pParent = pParent; }

  BOOL IsModified() const { return m_bModified; }
  // Marks this node and every ancestor modified.
  void SetModified();

  // Whether this node holds the text of its parent that parsing left unparsed (see
  // TakeNodeMemory). Such a node keeps its text when assembled.
  BOOL IsUnparsedRest() const { return m_bUnparsedRest; }

  // Takes cb bytes from the allowance of the tree for nodes that a parser is about to make;
  // FALSE when the allowance cannot cover them. A parser that is refused makes no further
  // nodes: it keeps the rest of its text unparsed, in one node marked as the unparsed rest
  // (MarkUnparsedRest) or in a text of its own, so that the tree still assembles to every
  // byte it was given. The one rest node of each list is not counted: it is bounded by the
  // nodes that were.
  BOOL TakeNodeMemory(DWORD cb);

  int ClassId() const { return m_iClassId; }
  const char* ClassName() const { return m_pszClassName; }
  DWORD Marker() const { return m_dwMarker; }

 protected:
  DwMessageComponent& operator=(const DwMessageComponent& other);
  // Sets a node's text while its parent parses: nothing is marked modified.
  static void SetChildText(DwMessageComponent* pNode, const DwString& str) { pNode->m_string = str; }
  // Starts a Parse: clears the modified flag, and at the top of a tree gives the tree a new
  // allowance for its nodes.
  void BeginParse();
  static void MarkUnparsedRest(DwMessageComponent* pNode) { pNode->m_bUnparsedRest = true; }
  void SetClass(int iClassId, const char* pszClassName) {
    m_iClassId = iClassId;
    m_pszClassName = pszClassName;
  }

  DWORD m_dwMarker;
  DwString m_string;
  bool m_bModified;
  // The two additions sit in what would otherwise be padding, so that nodes keep their size.
  bool m_bUnparsedRest;
  DwMessageComponent* m_pParent;
  int m_iClassId;
  // At the top of a tree: what is left of its allowance for nodes (kBudgetUnset until the
  // first node asks).
  DWORD m_dwNodeBudget;
  const char* m_pszClassName;
  static constexpr DWORD kBudgetUnset = 0xFFFFFFFF;
};

// A growable array of owned nodes. It keeps insertion order, starts with the capacity its
// owner gives (allocated with the first node), doubles when full and is zero-filled beyond
// the used count. The owner sets the parent of each node it adds.
template <class T>
class DwNodeList {
 public:
  explicit DwNodeList(DWORD dwInitialCapacity)
      : m_ppNodes(nullptr), m_dwCount(0), m_dwCapacity(0), m_dwInitialCapacity(dwInitialCapacity) {}
  ~DwNodeList() { DeleteAll(); free(m_ppNodes); }
  DwNodeList(const DwNodeList&) = delete;
  DwNodeList& operator=(const DwNodeList&) = delete;

  DWORD Count() const { return m_dwCount; }
  T* At(DWORD dwIndex) const {
    if (dwIndex >= m_dwCount) throw DwBoundsException();
    return m_ppNodes[dwIndex];
  }
  T* Last() const { return m_dwCount ? m_ppNodes[m_dwCount - 1] : nullptr; }

  // FALSE when the array cannot grow; the caller still owns pNode then.
  BOOL Add(T* pNode) {
    if (m_dwCount == m_dwCapacity) {
      DWORD dwNew = m_ppNodes ? m_dwCapacity * 2 : m_dwInitialCapacity;
      if (dwNew == 0) dwNew = 10;
      if (dwNew > 0x10000000u) return FALSE;
      T** ppNew = (T**)realloc(m_ppNodes, dwNew * sizeof(T*));
      if (ppNew == nullptr) return FALSE;
      memset(ppNew + m_dwCapacity, 0, (dwNew - m_dwCapacity) * sizeof(T*));
      m_ppNodes = ppNew;
      m_dwCapacity = dwNew;
    }
    m_ppNodes[m_dwCount++] = pNode;
    return TRUE;
  }

  // Adds a node the list is to own; when the array cannot grow the node is deleted and
  // FALSE returned.
  BOOL AddOrDelete(T* pNode) {
    if (Add(pNode)) return TRUE;
    delete pNode;
    return FALSE;
  }

  // Fills an empty list with clones of another list's nodes, owned by pParent; stops at
  // the first node that cannot be cloned or added.
  void CloneFrom(const DwNodeList& other, DwMessageComponent* pParent) {
    for (DWORD i = 0; i < other.m_dwCount; ++i) {
      T* pNode = (T*)other.m_ppNodes[i]->Clone();
      if (pNode == nullptr || !AddOrDelete(pNode)) break;
      pNode->SetParent(pParent);
    }
  }

  // The nodes assembled and joined by ", ", as address and mailbox lists are written.
  DwString JoinAssembled() const {
    DwString text;
    for (DWORD i = 0; i < m_dwCount; ++i) {
      m_ppNodes[i]->Assemble();
      if (i > 0) text.append(", ", 2);
      text.append(m_ppNodes[i]->AsString());
    }
    return text;
  }

  // Takes the node out of the list without deleting it.
  T* Remove(DWORD dwIndex) {
    T* pNode = At(dwIndex);
    memmove(m_ppNodes + dwIndex, m_ppNodes + dwIndex + 1, (m_dwCount - dwIndex - 1) * sizeof(T*));
    m_ppNodes[--m_dwCount] = nullptr;
    return pNode;
  }

  void DeleteAll() {
    for (DWORD i = 0; i < m_dwCount; ++i) {
      delete m_ppNodes[i];
      m_ppNodes[i] = nullptr;
    }
    m_dwCount = 0;
  }

 private:
  T** m_ppNodes;
  DWORD m_dwCount;
  DWORD m_dwCapacity;
  DWORD m_dwInitialCapacity;
};
