// The add-in store tests' prefix, the host's window tree, and the test's own view of the
// store.
#include "addin_fixture.h"

#include <sqlite3.h>

#include "store_testing.h"
#include "ZelEmail.h"
#include "ZelLog.h"
#include "ISettingsNode.h"
#include "zel/text.h"

namespace zel::storetest {
namespace {

// SetUp installs the settings and resource libraries in this folder, and StoreUserValue loads from
// here.
const std::u16string kProduct = u"C:\\Program Files\\Corvane\\ZEL";
// The class registered for the main host window.
const char16_t kMainClass[] = u"Outlook Express Browser Class";

// Stores a value of the current user's settings through the library's own interface.
void StoreUserValue(const std::u16string& name, const void* data, DWORD size, DWORD type) {
  // Loads the library, writes one value into the current user's node and closes both nodes before
  // returning, so the code under test reads a finished write.
  HMODULE module = LoadLibraryW((kProduct + u"\\ZELSet.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto getSettings = reinterpret_cast<LPGETZELSETTINGFUNC>(GetProcAddress(module, "GETSETTINGS"));
  ISettingsNode* root = nullptr;
  ASSERT_EQ(getSettings(&root), 0u);
  WCHAR sid[128] = {};
  DWORD sidSize = sizeof sid;
  // The SID is read from the root as wide text and names the user's node.
  ASSERT_EQ(root->GetValue(u"Current_User_SID", sid, &sidSize), 0u);
  ISettingsNode* user = nullptr;
  ASSERT_EQ(root->OpenNode(sid, &user), 0u);
  EXPECT_EQ(user->SetValue(name.c_str(), data, size, type), 0u);
  user->Close();
  root->Close();
  FreeLibrary(module);
}

}  // namespace

std::string Message(const std::string& id, const std::string& subject) {
  return "Message-ID: <" + id + "@example.org>\r\nFrom: a@example.org\r\nSubject: " + subject +
         "\r\nX-Other:  kept   as it is\r\n\r\nbody of " + id + std::string("\0", 1) + " after a NUL\r\n";
}

HostWindows::HostWindows() {
  // The braces set cbSize and zero every other field.
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kMainClass;
  RegisterClassExW(&wc);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
  // The tree-view class has to be registered before WC_TREEVIEWW windows can be created.
  InitCommonControlsEx(&icc);
  main_ = CreateWindowExW(0, kMainClass, u"Inbox - Outlook Express", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                          nullptr, nullptr, nullptr);
  // The tree sits two levels below the main window, inside a static pane.
  HWND pane = CreateWindowExW(0, u"Static", nullptr, WS_CHILD, 0, 0, 200, 400, main_, nullptr, nullptr, nullptr);
  tree_ = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD, 0, 0, 200, 400, pane, nullptr, nullptr, nullptr);
}

HostWindows::~HostWindows() {
  // Destroying the main window also destroys the pane and the tree under it.
  if (main_) DestroyWindow(main_);
}

void HostWindows::Show(const std::vector<std::u16string>& names, const char16_t* selected) {
  ShowFolders(tree_, names, selected);
}

void ShowFolders(HWND tree, const std::vector<std::u16string>& names, const char16_t* selected) {
  // Deleting TVI_ROOT removes every item, so each call replaces the whole list.
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  for (const auto& name : names) {
    TVINSERTSTRUCTW in{};
    in.hParent = TVI_ROOT;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT;
    in.item.pszText = const_cast<LPWSTR>(name.c_str());
    LRESULT item = SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in));
    // Each name equal to selected is selected as it is inserted, so among duplicates the last one
    // stays selected.
    if (selected && name == selected) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, item);
  }
}

void AddinStoreTest::SetUp() {
  ServicesTest::SetUp();
  Install("ZELSet.dll", kProduct);
  Install("zelres.dll", kProduct);
  Install("lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik");
  Install("ZelStore.dll", u"C:\\Program Files\\Outlook Express");
  // COM must be initialised on this thread, and the namespace initialised, before any folder call.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                             reinterpret_cast<void**>(&namespace_)),
            S_OK);
  ASSERT_EQ(namespace_->Initialize(nullptr, 0), S_OK);
}

void AddinStoreTest::TearDown() {
  // Releases every folder Open returned; each call to Open adds an entry, even for the same
  // folder.
  for (IStoreFolder* folder : opened_) folder->Release();
  if (namespace_) namespace_->Release();
  // Clears the global store and logger pointers before COM and the base class shut down.
  gpOEMessageStore = nullptr;
  gpCvLog = nullptr;
  // COM is shut down only after all interfaces have been released.
  CoUninitialize();
  ServicesTest::TearDown();
}

void AddinStoreTest::SetSpamLocation(bool on) {
  // The bool converts to 1 or 0 and is stored as a 4-byte number.
  DWORD value = on;
  StoreUserValue(u"UserSpamLocation", &value, 4, ZELSET_TYPE_NUMBER);
}

void AddinStoreTest::SetSpamTag(const std::string& bytes) {
  // The size counts the terminator that c_str() provides.
  StoreUserValue(u"UserSpamTag", bytes.c_str(), static_cast<DWORD>(bytes.size() + 1), ZELSET_TYPE_TEXT);
}

void AddinStoreTest::SetWindowsVersion(const char* version) {
  // Writes the machine file with CRLF line ends, replacing any earlier version setting.
  zel::testing::WriteFile(prefix_ + "/machine.ini", std::string("[Machine]\r\nVersion=") + version + "\r\n");
}

STOREFOLDERID AddinStoreTest::InboxId() {
  IStoreFolder* inbox = nullptr;
  EXPECT_EQ(namespace_->OpenSpecialFolder(FOLDER_INBOX, 0, &inbox), S_OK);
  // The braces set cbSize and zero the rest, and the id is read from the props after the folder is
  // released.
  FOLDERPROPS props{sizeof props};
  inbox->GetFolderProps(0, &props);
  inbox->Release();
  return props.dwFolderId;
}

STOREFOLDERID AddinStoreTest::MakeFolder(STOREFOLDERID parent, const char* name) {
  // If creation fails, the caller gets FOLDERID_INVALID.
  STOREFOLDERID id = FOLDERID_INVALID;
  EXPECT_EQ(namespace_->CreateFolder(parent, name, 0, &id), S_OK) << name;
  return id;
}

IStoreFolder* AddinStoreTest::Open(STOREFOLDERID id) {
  IStoreFolder* folder = nullptr;
  EXPECT_EQ(namespace_->OpenFolder(id, 0, &folder), S_OK);
  // Only successful opens are kept for release in TearDown.
  if (folder) opened_.push_back(folder);
  return folder;
}

MESSAGEID AddinStoreTest::Put(STOREFOLDERID id, const std::string& text, DWORD state) {
  IStoreFolder* folder = Open(id);
  IStream* stream = nullptr;
  MESSAGEID message = MESSAGEID_INVALID;
  // CreateStream gives both the stream and the new message id, and CommitStream stores the written
  // text in the folder with the given state.
  EXPECT_EQ(folder->CreateStream(nullptr, 0, &stream, &message), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  EXPECT_EQ(folder->CommitStream(nullptr, COMMIT_NONOTIFY, state, stream, message, nullptr), S_OK);
  stream->Release();
  return message;
}

std::string AddinStoreTest::Text(STOREFOLDERID id, MESSAGEID message) {
  return zel::testing::MessageText(Open(id), message);
}

std::vector<MESSAGEID> AddinStoreTest::Ids(STOREFOLDERID id) {
  return zel::testing::FolderIds(Open(id));
}

DWORD AddinStoreTest::State(STOREFOLDERID id, MESSAGEID message) {
  MESSAGEPROPS props{};
  // cbSize is set to the 32-bit size of the props.
  props.cbSize = MESSAGEPROPS_SIZE_32BIT;
  EXPECT_EQ(Open(id)->GetMessageProps(message, MSGPROPS_FAST, &props), S_OK);
  return props.dwState;
}

std::string AddinStoreTest::DatabasePath() {
  char directory[MAX_PATH * 3] = {};
  EXPECT_EQ(namespace_->GetDirectory(directory, sizeof directory), S_OK);
  // The namespace reports its folder as 8-bit text, which is converted to wide text and mapped to
  // the host.
  return HostPath(zel::ToUtf16(directory)) + "/mailstore.db";
}

std::string AddinStoreTest::IntegrityCheck() {
  sqlite3* db = nullptr;
  // Opens read-only, and returns "no database" when the file cannot be opened.
  if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "no database";
  std::string answer;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &answer, nullptr);
  sqlite3_close(db);
  return answer;
}

std::string AddinStoreTest::Tagged(const std::string& text, const char* tag) {
  CZelEmail email;
  email.LoadFromBuffer(text.data(), static_cast<DWORD>(text.size()));
  email.TagAsSpam(tag);
  // The raw message is copied by its length, so embedded NULs survive the tagging.
  return std::string(email.GetRawMessage(), email.GetRawMessageLength());
}

}  // namespace zel::storetest
