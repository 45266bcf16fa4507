// The mail client's local message store as its COM interfaces IStoreNamespace (the folder
// tree) and IStoreFolder (one folder's messages), with their structures and the window
// message that announces new messages.
//
// The methods and their parameters follow the client's documentation. The documentation
// lists the methods but does not give their slots in the interfaces' tables: the order
// below is this header's own, so only code built against this header can call a store
// built against it.
#pragma once

#ifdef _WIN32
#include <objbase.h>  // the Windows SDK's own COM declarations
#else
#include "objidl.h"
#include "unknwn.h"
#include "windef.h"
#endif

DEFINE_GUID(CLSID_StoreNamespace, 0xE70C92A9, 0x4BFD, 0x11D1, 0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3);
DEFINE_GUID(IID_IStoreNamespace, 0xE70C92AA, 0x4BFD, 0x11D1, 0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3);
DEFINE_GUID(IID_IStoreFolder, 0xE70C92AC, 0x4BFD, 0x11D1, 0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3);

struct IStoreFolder;
struct IProgressNotify;  // progress of long operations; this store takes none (always null)
struct IMimeMessage;     // the client's MIME object; this store takes none (always null)

// Folder and message ids: 32-bit numbers given by the store; 0xFFFFFFFF means none.
typedef DWORD STOREFOLDERID, *LPSTOREFOLDERID;
typedef DWORD MESSAGEID, *LPMESSAGEID;
#define FOLDERID_ROOT ((STOREFOLDERID)0)
#define FOLDERID_INVALID ((STOREFOLDERID)0xFFFFFFFF)
#define MESSAGEID_INVALID ((MESSAGEID)0xFFFFFFFF)
#define MESSAGEID_FIRST ((MESSAGEID)0xFFFFFFFF)  // GetFirstMessage: start with the first message

// An open enumeration (of subfolders or of messages) and a batch lock.
typedef HANDLE HENUMSTORE, *LPHENUMSTORE;
typedef HANDLE HBATCHLOCK, *LPHBATCHLOCK;

// Special folders: each exists once, directly below the root, from the store's first open.
typedef enum tagSPECIALFOLDER {
  FOLDER_NOTSPECIAL = -1,
  FOLDER_INBOX = 0,
  FOLDER_OUTBOX = 1,
  FOLDER_SENT = 2,
  FOLDER_DELETED = 3,
  FOLDER_DRAFT = 4,
  FOLDER_MAX
} SPECIALFOLDER;

#define CCHMAX_FOLDER_NAME 256

// 280 bytes on every platform: no member depends on the size of a pointer.
typedef struct tagFOLDERPROPS {
  DWORD cbSize;  // set by the caller: sizeof(FOLDERPROPS)
  STOREFOLDERID dwFolderId;
  INT cSubFolders;
  SPECIALFOLDER sfType;
  DWORD cUnread;
  DWORD cMessage;
  CHAR szName[CCHMAX_FOLDER_NAME];  // in the ANSI code page
} FOLDERPROPS, *LPFOLDERPROPS;

typedef enum tagIMSGPRIORITY { IMSG_PRI_LOW = 5, IMSG_PRI_NORMAL = 3, IMSG_PRI_HIGH = 1 } IMSGPRIORITY;

// Message state (MESSAGEPROPS.dwState), one word per message kept by the store exactly as
// CommitStream, SetFlags, MarkMessagesAsRead and CopyMoveMessages make it; only MSG_UNREAD
// means something to the store itself (FOLDERPROPS.cUnread). A delivering program (the
// agent, zel-store deliver and import) stores new mail as MSG_UNREAD | MSG_RECEIVED.
#define MSG_DELETED 0x0001    // not used by this store: a deleted message is gone (DeleteMessages)
#define MSG_UNREAD 0x0002     // not read yet; MarkMessagesAsRead clears or sets it
#define MSG_SUBMITTED 0x0004  // waiting in the Outbox to be sent
#define MSG_UNSENT 0x0008     // saved but not sent (a draft)
#define MSG_RECEIVED 0x0010   // came in from a server
#define MSG_NEWSMSG 0x0020
#define MSG_NOSECUI 0x0040
#define MSG_VOICEMAIL 0x0080
#define MSG_REPLIED 0x0100
#define MSG_FORWARDED 0x0200
#define MSG_RCPTSENT 0x0400
#define MSG_FLAGGED 0x0800

// Message flags (MESSAGEPROPS.dwFlags): what the store found in the message's text when it
// was stored, computed again whenever the text is stored. Read-only for callers.
#define IMF_ATTACHMENTS 0x0001  // some part is marked "Content-Disposition: attachment"
#define IMF_MULTIPART 0x0002    // the top-level Content-Type is multipart/*

// Flags of GetFirstMessage / GetNextMessage / GetMessageProps: MSGPROPS_FAST leaves the
// text members (pszSubject ... pszNormalSubject) null; without it they are filled and must
// be given back with FreeMessageProps.
#define MSGPROPS_FAST 0x00000001

// CommitStream's dwFlags: this store's own flag (the client passes 0): store the message
// without telling the folder's registered windows, as an import does.
#define COMMIT_NONOTIFY 0x00000001

// CopyMoveMessages: move instead of copy.
#define CMF_MOVE 0x00000001

// A 32-bit build of this structure is 68 bytes (the size a caller written for 32-bit
// Windows puts into cbSize); with 64-bit pointers it is 96 bytes. The store accepts both
// sizes in cbSize and fills the structure of the build it is part of.
typedef struct tagMESSAGEPROPS {
  DWORD cbSize;
  DWORD dwReserved;
  MESSAGEID dwMessageId;
  DWORD dwLanguage;  // code page of the message text; this store keeps none (0)
  DWORD dwState;     // MSG_*
  DWORD cbMessage;   // size of the message text in bytes
  IMSGPRIORITY priority;
  FILETIME ftReceived;  // when the store got the message
  FILETIME ftSent;      // the message's Date field, or ftReceived without one
  LPSTR pszSubject;
  LPSTR pszDisplayTo;
  LPSTR pszDisplayFrom;
  LPSTR pszNormalSubject;  // the subject without "Re:" / "Fw:" prefixes
  DWORD dwFlags;           // IMF_*
  IStream* pStmOffsetTable;  // always null here
} MESSAGEPROPS, *LPMESSAGEPROPS;

// 12 bytes in a 32-bit build, 16 with 64-bit pointers; cbSize may give either.
typedef struct tagMESSAGEIDLIST {
  DWORD cbSize;
  DWORD cMsgs;
  LPMESSAGEID prgdwMsgId;
} MESSAGEIDLIST, *LPMESSAGEIDLIST;

#define MESSAGEPROPS_SIZE_32BIT 68
#define MESSAGEIDLIST_SIZE_32BIT 12

static_assert(sizeof(FOLDERPROPS) == 280, "FOLDERPROPS is 280 bytes on every platform");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(MESSAGEPROPS) == MESSAGEPROPS_SIZE_32BIT, "MESSAGEPROPS of a 32-bit build");
static_assert(sizeof(MESSAGEIDLIST) == MESSAGEIDLIST_SIZE_32BIT, "MESSAGEIDLIST of a 32-bit build");
#endif

// Posted to each window registered with IStoreFolder::RegisterNotification when a message
// arrives in that folder (stored, copied or moved there), by the process that puts it
// there: wParam is the message's id, lParam 0.
#define WM_NEWMSGS (0x0400 + 1650)

// The folder tree. Folder names are in the ANSI code page; a name is unique among its
// siblings (compared ignoring case), 1 to 255 characters long, without control characters
// or slashes (E_INVALIDARG). Not kept by this store: MoveFolder and SetLanguage, SaveMessage
// and the batch locks of IStoreFolder (E_NOTIMPL); compacting has nothing to do (S_OK).
struct IStoreNamespace : public IUnknown {
  // Opens the store of the current identity (created with its special folders the first
  // time). Every other method answers E_UNEXPECTED before it has succeeded.
  STDMETHOD(Initialize)(HWND hwndOwner, DWORD dwReserved) PURE;
  // The Windows path of the store's folder, with a trailing backslash.
  STDMETHOD(GetDirectory)(LPSTR pszPath, DWORD cchMaxPath) PURE;
  STDMETHOD(OpenSpecialFolder)(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) PURE;
  // S_OK and the folder; E_INVALIDARG for the root or an unknown id.
  STDMETHOD(OpenFolder)(STOREFOLDERID dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) PURE;
  // S_OK and the new id; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when the parent has a
  // folder of that name.
  STDMETHOD(CreateFolder)(STOREFOLDERID dwParentId, LPCSTR pszName, DWORD dwReserved, LPSTOREFOLDERID pdwFolderId)
  PURE;
  STDMETHOD(RenameFolder)(STOREFOLDERID dwFolderId, DWORD dwReserved, LPCSTR pszNewName) PURE;
  STDMETHOD(MoveFolder)(STOREFOLDERID dwFolderId, STOREFOLDERID dwParentId, DWORD dwReserved) PURE;
  // Deletes a folder that is not special, with its subfolders and their messages.
  STDMETHOD(DeleteFolder)(STOREFOLDERID dwFolderId, DWORD dwReserved) PURE;
  STDMETHOD(GetFolderProps)(STOREFOLDERID dwFolderId, DWORD dwReserved, LPFOLDERPROPS pProps) PURE;
  // Copies (dwFlags 0) or moves (CMF_MOVE) the listed messages into pDest, each with its
  // state less the bits of dwFlagsRemove; a copy gets a new id, a moved message keeps its
  // id. The destination's registered windows are told of each. One transaction: all or
  // nothing; E_INVALIDARG when a listed message is not in pSource.
  STDMETHOD(CopyMoveMessages)(IStoreFolder* pSource, IStoreFolder* pDest, LPMESSAGEIDLIST pMsgIdList,
                              DWORD dwFlags, DWORD dwFlagsRemove, IProgressNotify* pProgress) PURE;
  // Notifications of changes to the folder tree: not kept by this store (E_NOTIMPL); a
  // folder's new messages are announced through IStoreFolder's registration.
  STDMETHOD(RegisterNotification)(DWORD dwReserved, HWND hwnd) PURE;
  STDMETHOD(UnregisterNotification)(DWORD dwReserved, HWND hwnd) PURE;
  STDMETHOD(CompactAll)(DWORD dwReserved) PURE;
  // The walk over a folder's direct subfolders, in the order of their ids. S_OK with the
  // first one's properties and a handle; S_FALSE and a null handle when there is none.
  STDMETHOD(GetFirstSubFolder)(STOREFOLDERID dwFolderId, LPFOLDERPROPS pProps, LPHENUMSTORE phEnum) PURE;
  // S_OK with the next one, S_FALSE at the end.
  STDMETHOD(GetNextSubFolder)(HENUMSTORE hEnum, LPFOLDERPROPS pProps) PURE;
  STDMETHOD(GetSubFolderClose)(HENUMSTORE hEnum) PURE;
};

// One folder's messages. Message ids are unique in the whole store and never reused.
struct IStoreFolder : public IUnknown {
  STDMETHOD(GetFolderProps)(DWORD dwReserved, LPFOLDERPROPS pProps) PURE;
  // Deletes the listed messages for good (this store keeps no copy in Deleted Items: the
  // client's callers that delete here have stored what they keep first). One transaction;
  // ids that are not in this folder (0xFFFFFFFF among them) are passed over, as messages
  // that are gone already.
  STDMETHOD(DeleteMessages)(LPMESSAGEIDLIST pMsgIdList, DWORD dwReserved, IProgressNotify* pProgress) PURE;
  STDMETHOD(SetLanguage)(DWORD dwLanguage, DWORD dwReserved, LPMESSAGEIDLIST pMsgIdList) PURE;
  // fRead clears MSG_UNREAD of the listed messages, !fRead sets it; a null list means all.
  STDMETHOD(MarkMessagesAsRead)(BOOL fRead, DWORD dwReserved, LPMESSAGEIDLIST pMsgIdList) PURE;
  // Sets the bits of dwStatemask to those of dwState; the new states go to prgdwNewFlags
  // (one per message) when it is not null.
  STDMETHOD(SetFlags)(LPMESSAGEIDLIST pMsgIdList, DWORD dwState, DWORD dwStatemask, LPDWORD prgdwNewFlags) PURE;
  // An IStream (riid IID_IStream) over a copy of the whole message text, positioned at 0.
  STDMETHOD(OpenMessage)(MESSAGEID dwMessageId, REFIID riid, LPVOID* ppvObject) PURE;
  STDMETHOD(SaveMessage)(REFIID riid, LPVOID pvObject, DWORD dwMsgFlags, LPMESSAGEID pdwMessageId) PURE;
  STDMETHOD(BatchLock)(DWORD dwReserved, LPHBATCHLOCK phBatchLock) PURE;
  STDMETHOD(BatchFlush)(DWORD dwReserved, HBATCHLOCK hBatchLock) PURE;
  STDMETHOD(BatchUnlock)(DWORD dwReserved, HBATCHLOCK hBatchLock) PURE;
  // A writable stream for a new message and the id it will have. The message exists only
  // after CommitStream; a stream released without it leaves nothing in the store.
  STDMETHOD(CreateStream)(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream, LPMESSAGEID pdwMessageId)
  PURE;
  // Makes what was written to the stream (the whole stream, whatever its position) the
  // message dwMessageId of this folder with state dwMsgFlags, in one transaction, and posts
  // WM_NEWMSGS to the folder's registered windows (not with COMMIT_NONOTIFY). A stream
  // commits once; E_INVALIDARG for a stream that CreateStream of this folder did not give
  // for that id.
  STDMETHOD(CommitStream)(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                          MESSAGEID dwMessageId, IMimeMessage* pMessage) PURE;
  // Registers a window for WM_NEWMSGS of this folder. The registration is kept with the
  // store, so a message that another process stores reaches it too; it ends with
  // UnregisterNotification or with the registering process.
  STDMETHOD(RegisterNotification)(DWORD dwReserved, HWND hwnd) PURE;
  STDMETHOD(UnregisterNotification)(DWORD dwReserved, HWND hwnd) PURE;
  STDMETHOD(Compact)(DWORD dwReserved) PURE;
  // The walk over the folder's messages in the order of their ids, from dwMsgIdFirst
  // (MESSAGEID_FIRST: the first). S_OK with a message's properties, S_FALSE at the end.
  STDMETHOD(GetFirstMessage)(DWORD dwFlags, DWORD dwMsgFlags, MESSAGEID dwMsgIdFirst, LPMESSAGEPROPS pProps,
                             LPHENUMSTORE phEnum) PURE;
  STDMETHOD(GetNextMessage)(HENUMSTORE hEnum, DWORD dwFlags, LPMESSAGEPROPS pProps) PURE;
  STDMETHOD(GetMessageClose)(HENUMSTORE hEnum) PURE;
  STDMETHOD(GetMessageProps)(MESSAGEID dwMessageId, DWORD dwFlags, LPMESSAGEPROPS pProps) PURE;
  // Frees the texts of a MESSAGEPROPS filled without MSGPROPS_FAST (and sets them null).
  STDMETHOD(FreeMessageProps)(LPMESSAGEPROPS pProps) PURE;
};
