// The add-in applied inside this process as inside a host.
#include "entry_fixture.h"

#include <sqlite3.h>

#include "MessageFolder.h"
#include "OEMessageStore.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

// Window class of the child made by MakeMessageView; SetUp registers it with DefWindowProcW and
// TearDown unregisters it.
const char16_t kViewClass[] = u"Outlook Express Message View";

}  // namespace

// Static because HostProc is a plain window procedure with no object to hold them.
WNDPROC AppliedHostTest::hostProc_ = nullptr;
std::vector<std::pair<UINT, WPARAM>> AppliedHostTest::reached_;

LRESULT CALLBACK AppliedHostTest::HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Records WM_CLOSE and every message at WM_USER or above with its wParam, in arrival order, then
  // forwards all messages so the host behaves as before.
  if (uMsg == WM_CLOSE || uMsg >= WM_USER) reached_.emplace_back(uMsg, wParam);
  return CallWindowProcW(hostProc_, hWnd, uMsg, wParam, lParam);
}

void AppliedHostTest::SetUp() {
  AddinStoreTest::SetUp();
  Install("RptSpam.dll", u"C:\\Program Files\\Corvane\\ZEL");
  setConfig(true, u"Severity", 1);  // the add-in's routine steps are Normal records
  gpCvLog = CreateDetailedLog();
  host_ = std::make_unique<zel::storetest::HostWindows>();
  host_->Select(u"Inbox");
  reached_.clear();
  // Subclasses the host's main window after reached_ is cleared, so no record from an earlier test
  // survives.
  hostProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(host_->main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AppliedHostTest::HostProc)));
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kViewClass;
  RegisterClassExW(&wc);
  gbOEHostProcess = TRUE;
  // The CBT hook is installed for this thread only, so it sees the windows this test creates.
  hook_ = SetWindowsHookExW(WH_CBT, ZEL_CBTHookProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook_, nullptr);
}

void AppliedHostTest::TearDown() {
  // Unhooking first means destroying the host's windows below no longer passes through the
  // add-in's CBT hook.
  if (hook_) UnhookWindowsHookEx(hook_);
  gbOEHostProcess = FALSE;
  // The main window gets back the procedure the add-in recorded, only while the host still exists.
  if (gpfnOEMainWndProc && host_) SetWindowLongPtrW(host_->main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gpfnOEMainWndProc));
  gpfnOEMainWndProc = nullptr;
  delete gpOEMessageStore;
  gpOEMessageStore = nullptr;
  delete gpSpamReport;
  gpSpamReport = nullptr;
  ghOEMainWnd = nullptr;
  if (ghZelSelfReference) FreeLibrary(ghZelSelfReference);
  ghZelSelfReference = nullptr;
  host_.reset();
  UnregisterClassW(kViewClass, nullptr);
  AddinStoreTest::TearDown();
}

HWND AppliedHostTest::MakeMessageView() {
  // A hidden child of the host's main window, created while the CBT hook is installed.
  return CreateWindowExW(0, kViewClass, u"", WS_CHILD, 0, 0, 100, 100, host_->main(), nullptr, nullptr, nullptr);
}

void AppliedHostTest::SetUserNumber(const std::string& name, DWORD value) {
  auto set = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"),
                                      {"set", name, std::to_string(value), "--user", "--number"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
}

// Counts the rows of the registrations table whose hwnd equals the handle's integer value; -1 when
// the database cannot be opened or queried.
int StoreRegistrations(const std::string& database, HWND window) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM registrations WHERE hwnd = ?1", -1, &q, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(q, 1, static_cast<int64_t>(reinterpret_cast<uintptr_t>(window)));
      if (sqlite3_step(q) == SQLITE_ROW) count = sqlite3_column_int(q, 0);
    }
    // Finalizing a null statement and closing a null handle are no-ops in SQLite, so both calls
    // run on every path.
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return count;
}

int AppliedHostTest::Registrations(HWND window) { return StoreRegistrations(DatabasePath(), window); }

// The message ids of the folder's id table in table order; empty when there is no store or no
// folder with that id.
std::vector<std::string> AppliedHostTest::TableOf(DWORD folderId) {
  std::vector<std::string> ids;
  CMessageFolder* folder = gpOEMessageStore ? gpOEMessageStore->FindFolderById(folderId) : nullptr;
  if (!folder) return ids;
  CMsgIdsTable& table = folder->GetIdsTable();
  for (DWORD i = 0; i < table.GetSize(); ++i) ids.push_back(table[i].szMsgId);
  return ids;
}

}  // namespace zel::plugintest
