// New-message notifications: WM_NEWMSGS with the message's id to each window registered
// for the folder, from whichever process stores the message; registrations of processes
// that have gone are dropped.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "store_fixture.h"

namespace zel::storetest {
namespace {

// Window class registered by each test's SetUp and used by MakeWindow; the child process in the
// gone-process test registers a class of its own under another name.
constexpr const char16_t* kClass = u"ZelStoreTestWindow";

class Notifications : public StoreTest {
 protected:
  // The window class is registered after the store fixture is up, so each test has a store and a
  // class before it makes any listener window.
  void SetUp() override {
    StoreTest::SetUp();
    // Braced init puts cbSize first and zeroes the rest; DefWindowProcW is enough because messages
    // are only peeked, never dispatched.
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    // Unregistering lets the next test's SetUp register the same class name again, since
    // RegisterClassExW fails for a name already registered.
    UnregisterClassW(kClass, nullptr);
    StoreTest::TearDown();
  }
  static HWND MakeWindow() {
    // A hidden 10x10 top-level window, style 0, with no parent or menu; it exists only as a target
    // for WM_NEWMSGS.
    return CreateWindowExW(0, kClass, u"store listener", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }

  // The ids that WM_NEWMSGS brought to a window within the time given.
  static std::vector<MESSAGEID> Arrived(HWND hwnd, size_t expected, int milliseconds = 5000) {
    // Polls with PeekMessageW filtered to WM_NEWMSGS for this window, removing each and taking the
    // id from wParam. It sleeps 5 ms when nothing is queued and stops at the expected count or the
    // deadline. Asking for more than will come, such as 2 when one is due, makes it wait the full
    // time, so an unwanted extra message would show up in the result.
    std::vector<MESSAGEID> ids;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    MSG msg;
    while (ids.size() < expected && std::chrono::steady_clock::now() < end) {
      if (PeekMessageW(&msg, hwnd, WM_NEWMSGS, WM_NEWMSGS, PM_REMOVE))
        ids.push_back(static_cast<MESSAGEID>(msg.wParam));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ids;
  }

  // The registrations kept in the store's file.
  int64_t Registrations() {
    sqlite3* db = nullptr;
    // Each call opens its own read-only connection, so the count reflects what is committed in the
    // file, not this process's view.
    EXPECT_EQ(sqlite3_open_v2((StoreFolderPath() + "/mailstore.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM registrations", -1, &q, nullptr);
    // Yields -1 when the query gives no row.
    int64_t n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return n;
  }
};

TEST_F(Notifications, RegisteredWindowsHearOfTheirFolderOnly) {
  IStoreFolder* inbox = Inbox();
  IStoreFolder* drafts = nullptr;
  ASSERT_EQ(store_->OpenSpecialFolder(FOLDER_DRAFT, 0, &drafts), S_OK);
  HWND first = MakeWindow(), second = MakeWindow();
  ASSERT_EQ(inbox->RegisterNotification(0, first), S_OK);
  ASSERT_EQ(inbox->RegisterNotification(0, second), S_OK);
  // Registering the same window twice still returns S_OK, and the window still receives each id
  // only once.
  ASSERT_EQ(inbox->RegisterNotification(0, second), S_OK);  // once is enough
  EXPECT_EQ(inbox->RegisterNotification(0, nullptr), E_INVALIDARG);

  MESSAGEID id = Put(inbox, "Subject: new\r\n\r\n");
  Put(drafts, "Subject: elsewhere\r\n\r\n");
  // Waiting for two ids over 300 ms proves exactly one arrives: none from the second registration
  // and none from the Drafts message.
  EXPECT_EQ(Arrived(first, 2, 300), std::vector<MESSAGEID>{id});
  EXPECT_EQ(Arrived(second, 2, 300), std::vector<MESSAGEID>{id});

  // A move into the folder is an arrival too; an import without notification is not.
  MESSAGEID elsewhere = Ids(drafts).at(0);
  // MESSAGEIDLIST's size field is set to sizeof list.
  MESSAGEIDLIST list{sizeof list, 1, &elsewhere};
  ASSERT_EQ(store_->CopyMoveMessages(drafts, inbox, &list, CMF_MOVE, 0, nullptr), S_OK);
  EXPECT_EQ(Arrived(first, 1), std::vector<MESSAGEID>{elsewhere});
  EXPECT_EQ(Arrived(second, 1), std::vector<MESSAGEID>{elsewhere});
  IStream* stream = nullptr;
  MESSAGEID quiet = 0;
  ASSERT_EQ(inbox->CreateStream(nullptr, 0, &stream, &quiet), S_OK);
  // The later wait for two ids on the second window yields only later, which shows this commit
  // sent nothing.
  ASSERT_EQ(inbox->CommitStream(nullptr, COMMIT_NONOTIFY, 0, stream, quiet, nullptr), S_OK);
  stream->Release();

  ASSERT_EQ(inbox->UnregisterNotification(0, first), S_OK);
  // Unregistering a window that is no longer registered is refused.
  EXPECT_EQ(inbox->UnregisterNotification(0, first), E_INVALIDARG);
  MESSAGEID later = Put(inbox, "Subject: later\r\n\r\n");
  EXPECT_EQ(Arrived(second, 2), std::vector<MESSAGEID>{later});
  // A 100 ms wait for the unregistered window confirms that nothing reached it.
  EXPECT_TRUE(Arrived(first, 1, 100).empty());
  DestroyWindow(first);
  DestroyWindow(second);
  drafts->Release();
  inbox->Release();
}

TEST_F(Notifications, AMessageStoredByAnotherProcessReachesTheWindow) {
  IStoreFolder* inbox = Inbox();
  HWND window = MakeWindow();
  ASSERT_EQ(inbox->RegisterNotification(0, window), S_OK);
  Child deliverer = Child::Start([](int, int out) {
    IStoreNamespace* store = OpenStore();
    IStoreFolder* folder = nullptr;
    if (!store || store->OpenSpecialFolder(FOLDER_INBOX, 0, &folder) != S_OK) return 1;
    MESSAGEID id = Put(folder, "Subject: delivered\r\n\r\n");
    Child::Write(out, id);
    return 0;
  });
  MESSAGEID delivered = MESSAGEID_INVALID;
  // The parent reads the id from the child before joining, so it knows which id to expect from the
  // notification.
  ASSERT_TRUE(Child::Read(deliverer.fromChild, delivered));
  EXPECT_EQ(deliverer.Join(), 0);
  EXPECT_EQ(Arrived(window, 1), std::vector<MESSAGEID>{delivered});
  DestroyWindow(window);
  inbox->Release();
}

TEST_F(Notifications, RegistrationsOfAGoneProcessAreDropped) {
  Child listener = Child::Start([](int in, int out) {
    IStoreNamespace* store = OpenStore();
    IStoreFolder* folder = nullptr;
    if (!store || store->OpenSpecialFolder(FOLDER_INBOX, 0, &folder) != S_OK) return 1;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZelStoreTestChildWindow";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (folder->RegisterNotification(0, hwnd) != S_OK) return 2;
    Child::Write(out, 'r');
    // The child blocks here until it is killed, with its registration still in the file.
    Child::Read(in);  // killed here, registered
    return 0;
  });
  ASSERT_EQ(Child::Read(listener.fromChild), 'r');
  HWND mine = MakeWindow();
  IStoreFolder* inbox = Inbox();
  ASSERT_EQ(inbox->RegisterNotification(0, mine), S_OK);
  EXPECT_EQ(Registrations(), 2);
  EXPECT_EQ(listener.Kill(), -1);
  MESSAGEID id = Put(inbox, "Subject: after\r\n\r\n");
  // The count falls from 2 to 1 only after the Put that follows the kill.
  EXPECT_EQ(Registrations(), 1);
  EXPECT_EQ(Arrived(mine, 1), std::vector<MESSAGEID>{id});
  DestroyWindow(mine);
  inbox->Release();
}

}  // namespace
}  // namespace zel::storetest
