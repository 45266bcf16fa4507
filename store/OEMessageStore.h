// COEMessageStore: the add-in's one door into the host's local message store. It opens the
// store, keeps a CMessageFolder for the Inbox and the user's folders, finds or creates the
// "Junkwarden" spam folder below the Inbox, marks messages as spam or not spam (tagging,
// untagging and moving them), handles new mail in the Inbox and the spam folder, and
// answers the settings questions of the rest of the add-in.
#pragma once

#include "win/windows.h"
#include "win/msoeapi.h"

class CMessageFolder;
class CZelSettings;

// The spam folder's name, compared case-sensitively and whole.
#define JUNKWARDEN_FOLDER_NAME "Junkwarden"
// Set when the add-in has created the spam folder on a Windows Mail host; the agent
// creates it and waits for it.
#define JW_CREATED_EVENT W("Global\\{79DC7B17-DF35-4fe5-A5FA-03B4E64E649B}-ZEL")

// GetSelectedFolderKind's answers.
#define ZEL_FOLDER_INBOX 0
#define ZEL_FOLDER_JUNKWARDEN 1
#define ZEL_FOLDER_OTHER 2
#define ZEL_FOLDER_NONE 3  // a special folder other than the Inbox, or not known

class COEMessageStore {
 public:
  COEMessageStore();
  ~COEMessageStore();
  COEMessageStore(const COEMessageStore&) = delete;
  COEMessageStore& operator=(const COEMessageStore&) = delete;

  BOOL Initialize();

  // ppszMsgIds: cMsgIds identity texts of messages of the folder selected in the host's
  // folder tree. TRUE when every message that had to be moved was moved.
  BOOL MarkAsSpam(LPCSTR* ppszMsgIds, DWORD cMsgIds);
  BOOL MarkAsNotSpam(LPCSTR* ppszMsgIds, DWORD cMsgIds);
  void OnInboxNewMessage(DWORD dwMessageId);
  void OnJunkwardenNewMessage(DWORD dwMessageId);
  // Moves the tagged messages of the Inbox into the spam folder, once per store.
  void MoveTaggedInboxMessages();
  void InitMessageIdsTables();
  BOOL RegisterInboxNotification(HWND hWnd, BOOL bRegister);
  BOOL RegisterJunkwardenNotification(HWND hWnd, BOOL bRegister);
  BOOL MoveMessage(DWORD dwMessageId, IStoreFolder* pSource, IStoreFolder* pDestination);

  // The spam mark (subject prefix, "X-ZELTag" and "X-ZEL" fields). The editing operations
  // store the edited copy first and delete the original only once the copy is committed;
  // *pdwMessageId names the copy on return when there is one, else it is unchanged.
  BOOL HasSpamTag(DWORD dwMessageId, IStoreFolder* pFolder);
  void AddSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder);
  void RemoveSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder);

  CMessageFolder* FindFolderById(DWORD dwFolderId);
  CMessageFolder* FindFolderByName(LPCSTR pszName);
  INT FindFolderIndexById(DWORD dwFolderId);

  // The folder selected in the host's folder tree.
  BOOL GetSelectedFolderName(LPWSTR pszName, DWORD cchName);
  BOOL CanActOnSelectedFolder();
  DWORD GetSelectedFolderKind();

  BOOL UseJunkwardenFolder();
  BOOL IsAutoReportSpam();
  BOOL IsAutoReportHamHeaders();
  BOOL IsAutoReportHamBody();
  void AddFriend(LPCWSTR pszAddress);

  // For the tools and tests: a namespace to open instead of the host's store (one
  // reference taken); only before Initialize.
  void SetStoreNamespace(IStoreNamespace* pNamespace);
  // What the store works with.
  IStoreNamespace* GetStoreNamespace() const { return m_pStoreNamespace; }
  IStoreFolder* GetInboxFolder() const { return m_pInboxFolder; }
  IStoreFolder* GetJunkwardenFolder() const { return m_pJunkwardenFolder; }
  DWORD GetInboxId() const { return m_dwInboxId; }
  DWORD GetJunkwardenId() const { return m_dwJunkwardenId; }
  DWORD GetFolderCount() const { return m_cFolders; }
  CMessageFolder* GetFolder(DWORD i) const { return i < m_cFolders ? m_ppFolders[i] : NULL; }

 private:
  enum TagEdit { TAG_ADD, TAG_REMOVE };

  BOOL AppendFolder(CMessageFolder* pFolder);
  void EnumerateSubfolders(DWORD dwParentId, INT iType);
  // The folder object of the selection in the host's folder tree, or null.
  CMessageFolder* FindSelectedFolder(DWORD cbName);
  BOOL MarkMessages(LPCSTR* ppszMsgIds, DWORD cMsgIds, BOOL bSpam);
  void EditSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder, TagEdit edit);
  BOOL StoreEditedCopy(DWORD dwMessageId, IStoreFolder* pFolder, DWORD dwState, LPCSTR pText, DWORD cbText,
                       TagEdit edit, DWORD* pdwNewId);

  IStoreNamespace* m_pStoreNamespace;
  IStoreFolder* m_pInboxFolder;
  IStoreFolder* m_pJunkwardenFolder;
  DWORD m_dwInboxId;
  DWORD m_dwJunkwardenId;
  BOOL m_bInitialized;
  BOOL m_bSweepDone;
  CMessageFolder** m_ppFolders;
  DWORD m_cFolders;
  DWORD m_cFoldersAlloc;
  CZelSettings* m_pSettings;
  BOOL m_bComInitialized;  // CoInitializeEx succeeded: destruction calls CoUninitialize
};

extern COEMessageStore* gpOEMessageStore;

// The host and system questions the store asks, answered by the plug-in's entry module
// and window finders.
BOOL IsNtVersion6();
HWND GetOEMainWindow();
HWND GetOETreeViewWindow(HWND hMainWnd);
