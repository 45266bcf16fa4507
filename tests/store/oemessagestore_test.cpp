// The add-in's store object over the real store: the walk of the folder tree and the spam
// folder, the selected folder read from the host's folder tree, marking as spam and not
// spam, the new-mail handlers, the sweep and the agent's named event.
#include <filesystem>
#include <memory>
#include <string>

#include "ProgressWnd.h"
#include "ZelLog.h"
#include "addin_fixture.h"
#include "faulty_store.h"
#include "zel/text.h"

namespace zel::storetest {
namespace {

using zel::testing::Child;

class OEMessageStoreTest : public AddinStoreTest {
 protected:
  void SetUp() override {
    AddinStoreTest::SetUp();
    // The Inbox id comes from the fixture's store and is used to place test messages and folders.
    inbox_ = InboxId();
    windows_ = std::make_unique<HostWindows>();
  }
  void TearDown() override {
    // Start may have replaced the store several times; only the last one is left to delete here.
    delete store_;
    store_ = nullptr;
    windows_.reset();
    AddinStoreTest::TearDown();
  }
  // A new store object, initialised with its tables built; through the faulty layer when
  // a plan is given.
  COEMessageStore* Start(FaultPlan* plan = nullptr) {
    // Any earlier store is deleted first, and the global gpOEMessageStore is pointed at the new
    // one.
    delete store_;
    store_ = new COEMessageStore();
    gpOEMessageStore = store_;
    if (plan) {
      // The faulty layer wraps the fixture's namespace. The reference from new is released once
      // the store has been given the wrapper.
      IStoreNamespace* faulty = new FaultyNamespace(namespace_, plan);
      store_->SetStoreNamespace(faulty);
      faulty->Release();
    }
    EXPECT_TRUE(store_->Initialize());
    store_->InitMessageIdsTables();
    return store_;
  }
  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    // Folder names in the store's own index order, the order FindFolderIndexById counts in.
    for (DWORD i = 0; i < store_->GetFolderCount(); ++i) names.push_back(store_->GetFolder(i)->GetName());
    return names;
  }
  // The names of a folder's direct subfolders.
  std::vector<std::string> Below(STOREFOLDERID parent) {
    std::vector<std::string> names;
    FOLDERPROPS props{sizeof props};
    HENUMSTORE walk = nullptr;
    // Walks the subfolders until the enumeration stops returning S_OK, and closes the handle only
    // if one was opened.
    for (HRESULT hr = namespace_->GetFirstSubFolder(parent, &props, &walk); hr == S_OK;
         hr = namespace_->GetNextSubFolder(walk, &props))
      names.push_back(props.szName);
    if (walk) namespace_->GetSubFolderClose(walk);
    return names;
  }
  DWORD Kind(const char16_t* selected) {
    // Selecting a folder in the host's folder tree window is what GetSelectedFolderKind reads.
    windows_->Select(selected);
    return store_->GetSelectedFolderKind();
  }
  CMessageFolder* Table(STOREFOLDERID id) { return store_->FindFolderById(id); }

  std::unique_ptr<HostWindows> windows_;  // made in the test's prefix
  COEMessageStore* store_ = nullptr;
  STOREFOLDERID inbox_ = FOLDERID_INVALID;
};

TEST_F(OEMessageStoreTest, WalkPassesOverSpecialFoldersAndRecognisesOnlySubfoldersNamedJunkwarden) {
  // Sets up a lower-case "junkwarden" under Inbox\Lists, a "Junkwarden" at the root, and a folder
  // "Old" under Deleted Items.
  STOREFOLDERID lists = MakeFolder(inbox_, "Lists");
  MakeFolder(lists, "junkwarden");
  STOREFOLDERID rootJunk = MakeFolder(FOLDERID_ROOT, "Junkwarden");
  IStoreFolder* deleted = nullptr;
  ASSERT_EQ(namespace_->OpenSpecialFolder(FOLDER_DELETED, 0, &deleted), S_OK);
  FOLDERPROPS props{sizeof props};
  deleted->GetFolderProps(0, &props);
  deleted->Release();
  MakeFolder(props.dwFolderId, "Old");

  Start();
  // The lower-case folder and the root-level one are ordinary: a spam folder is made below
  // the Inbox.
  EXPECT_NE(store_->GetJunkwardenId(), rootJunk);
  EXPECT_EQ(Below(inbox_), (std::vector<std::string>{"Lists", "Junkwarden"}));
  // Neither existing candidate is taken, so a new Junkwarden is made under the Inbox after Lists
  // and sits last, at index 4. Folders below Deleted Items are not listed.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Inbox", "Lists", "junkwarden", "Junkwarden", "Junkwarden"}));
  EXPECT_EQ(store_->FindFolderIndexById(store_->GetJunkwardenId()), 4);
  EXPECT_NE(store_->GetJunkwardenFolder(), nullptr);

  // For each selected folder, the kind the store reports and whether it may act there: Deleted
  // Items, the folders below it, and unknown names give NONE and allow no action.
  struct Case {
    const char16_t* selected;
    DWORD kind;
    bool canAct;
  } cases[] = {
      {u"Inbox", ZEL_FOLDER_INBOX, true},        {u"junkwarden", ZEL_FOLDER_OTHER, true},
      {u"Lists", ZEL_FOLDER_OTHER, true},        {u"Deleted Items", ZEL_FOLDER_NONE, false},
      {u"Old", ZEL_FOLDER_NONE, false},          {u"Nowhere", ZEL_FOLDER_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zel::ToUtf8(c.selected));
    EXPECT_EQ(Kind(c.selected), c.kind);
    EXPECT_EQ(store_->CanActOnSelectedFolder(), c.canAct);
  }
  // With no folder selected in the shown tree, the kind is NONE.
  windows_->Show({u"Inbox"}, nullptr);
  EXPECT_EQ(store_->GetSelectedFolderKind(), static_cast<DWORD>(ZEL_FOLDER_NONE));
  EXPECT_FALSE(store_->CanActOnSelectedFolder());
  EXPECT_TRUE(store_->Initialize());  // a second time: at once
}

TEST_F(OEMessageStoreTest, JunkwardenDeepBelowARootFolderIsTheSpamFolder) {
  // A Junkwarden three levels below a root folder is found and used, so nothing is made under the
  // Inbox.
  STOREFOLDERID deep = MakeFolder(MakeFolder(MakeFolder(FOLDERID_ROOT, "Projects"), "A"), "Junkwarden");
  Start();
  EXPECT_EQ(store_->GetJunkwardenId(), deep);
  EXPECT_EQ(Below(inbox_), std::vector<std::string>{});
  EXPECT_EQ(Kind(u"Junkwarden"), static_cast<DWORD>(ZEL_FOLDER_JUNKWARDEN));
}

TEST_F(OEMessageStoreTest, SpamLocationOffMakesNoFolder) {
  // With the spam location off, no spam folder is found or made. Registration calls still succeed,
  // and a move to the missing folder, passed as null, fails.
  SetSpamLocation(false);
  Start();
  EXPECT_EQ(store_->GetJunkwardenFolder(), nullptr);
  EXPECT_EQ(Below(inbox_), std::vector<std::string>{});
  EXPECT_TRUE(store_->RegisterJunkwardenNotification(windows_->main(), TRUE));
  EXPECT_TRUE(store_->RegisterInboxNotification(windows_->main(), TRUE));
  EXPECT_TRUE(store_->RegisterInboxNotification(windows_->main(), FALSE));
  EXPECT_FALSE(store_->MoveMessage(Put(inbox_, Message("m1")), store_->GetInboxFolder(), nullptr));
}

// The agent creates the event and learns from it that the folder exists now; only a
// Windows Mail host sets it, and only when it made the folder. (Windows Mail keeps a store
// of its own, so the third case starts without the folder again.)
TEST_F(OEMessageStoreTest, AgentsEventIsSetWhenTheFolderIsMadeOnWindowsMail) {
  // On 6.0.6002 the first case makes the folder and sets the event. The second case finds the
  // folder from the first and does not set it. On 5.1.2600 the folder is made but the event is
  // never set.
  struct Case {
    const char* version;
    bool set;
  } cases[] = {{"6.0.6002", true}, {"6.0.6002", false}, {"5.1.2600", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SetWindowsVersion(c.version);
    // The child creates the auto-reset event and reports 'r', then waits for 'g'. It then tests
    // the event without waiting and answers 's' if it was set or 'n' if not.
    Child agent = Child::Start([](int in, int out) {
      HANDLE event = CreateEventW(nullptr, FALSE, FALSE, JW_CREATED_EVENT);
      Child::Write(out, event ? 'r' : 'x');
      Child::Read(in);
      Child::Write(out, WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? 's' : 'n');
      return 0;
    });
    ASSERT_EQ(Child::Read(agent.fromChild), 'r');
    Start();
    EXPECT_NE(store_->GetJunkwardenFolder(), nullptr);
    Child::Write(agent.toChild, 'g');
    EXPECT_EQ(Child::Read(agent.fromChild), c.set ? 's' : 'n');
    EXPECT_EQ(agent.Join(), 0);
  }
}

TEST_F(OEMessageStoreTest, MarkAsSpamTagsOnceMovesAndKeepsTheState) {
  // m1 is untagged and carries unread, received and flagged; m2 is already tagged and carries
  // unread, received and replied; m3 stays out of the marking.
  std::string first = Message("m1"), tagged = Tagged(Message("m2"));
  MESSAGEID m1 = Put(inbox_, first, MSG_UNREAD | MSG_RECEIVED | MSG_FLAGGED);
  MESSAGEID m2 = Put(inbox_, tagged, MSG_UNREAD | MSG_RECEIVED | MSG_REPLIED);
  MESSAGEID m3 = Put(inbox_, Message("m3"));
  Start();
  windows_->Select(u"Inbox");
  LPCSTR ids[] = {"m1", "m2"};
  EXPECT_TRUE(store_->MarkAsSpam(ids, 2));

  STOREFOLDERID junk = store_->GetJunkwardenId();
  std::vector<MESSAGEID> moved = Ids(junk);
  ASSERT_EQ(moved.size(), 2u);
  // The already tagged m2 keeps its id, text and state and is moved first. m1 is stored again as a
  // tagged copy under a new id, which is read and so loses MSG_UNREAD.
  EXPECT_EQ(moved[0], m2);  // not tagged again: the same message
  MESSAGEID copy = moved[1];
  EXPECT_NE(copy, m1);
  EXPECT_EQ(Text(junk, copy), Tagged(first));
  EXPECT_EQ(Text(junk, m2), tagged);
  // Read after tagging; a move keeps the state as it is.
  EXPECT_EQ(State(junk, copy), static_cast<DWORD>(MSG_RECEIVED | MSG_FLAGGED));
  EXPECT_EQ(State(junk, m2), static_cast<DWORD>(MSG_UNREAD | MSG_RECEIVED | MSG_REPLIED));
  EXPECT_EQ(Ids(inbox_), std::vector<MESSAGEID>{m3});
  // Only m3 is left in the Inbox table after the two moves.
  CMessageFolder* inbox = Table(inbox_);
  EXPECT_EQ(inbox->GetIdsTable().GetSize(), 1u);
  EXPECT_EQ(inbox->FindMessageId("m3"), m3);

  // Not spam after all: back to the Inbox, untagged.
  store_->OnJunkwardenNewMessage(copy);
  windows_->Select(u"Junkwarden");
  LPCSTR back[] = {"m1"};
  EXPECT_TRUE(store_->MarkAsNotSpam(back, 1));
  std::vector<MESSAGEID> inboxIds = Ids(inbox_);
  ASSERT_EQ(inboxIds.size(), 2u);
  std::string expected = first;
  // Untagging leaves an X-ZEL field as the last header line, just before the blank line.
  expected.insert(expected.find("\r\n\r\n") + 2, "X-ZEL: Marked by the user\r\n");
  EXPECT_EQ(Text(inbox_, inboxIds[1]), expected);
  EXPECT_EQ(Ids(junk), std::vector<MESSAGEID>{m2});
}

TEST_F(OEMessageStoreTest, SpamLocationOffTagsInPlaceButNotSpamStillLeavesTheSpamFolder) {
  // With the spam location off, MarkAsSpam tags m1 in the Inbox itself, and the tagged copy
  // replaces the original's record in the table.
  SetSpamLocation(false);
  STOREFOLDERID junk = MakeFolder(inbox_, "Junkwarden");
  Put(inbox_, Message("m1"));
  MESSAGEID m2 = Put(junk, Tagged(Message("m2")));
  Start();
  windows_->Select(u"Inbox");
  LPCSTR ids[] = {"m1"};
  EXPECT_TRUE(store_->MarkAsSpam(ids, 1));
  std::vector<MESSAGEID> inboxIds = Ids(inbox_);
  ASSERT_EQ(inboxIds.size(), 1u);
  EXPECT_EQ(Text(inbox_, inboxIds[0]), Tagged(Message("m1")));
  EXPECT_EQ(Table(inbox_)->FindMessageId("m1"), inboxIds[0]);  // the copy takes the original's place

  windows_->Select(u"Junkwarden");
  LPCSTR back[] = {"m2"};
  // MarkAsNotSpam still takes m2 out of the existing Junkwarden and stores it in the Inbox as a
  // copy under a new id.
  EXPECT_TRUE(store_->MarkAsNotSpam(back, 1));
  EXPECT_EQ(Ids(junk), std::vector<MESSAGEID>{});
  inboxIds = Ids(inbox_);
  ASSERT_EQ(inboxIds.size(), 2u);
  EXPECT_NE(inboxIds[1], m2);
}

TEST_F(OEMessageStoreTest, AFailedMoveLeavesTheMessageInItsFolderAndTable) {
  gpCvLog = CreateDetailedLog();
  Put(inbox_, Message("m1"));
  FaultPlan plan;
  plan.fault = Fault::Move;
  Start(&plan);
  // The fault is armed only after Start, so building the tables is not affected; only the move
  // fails.
  plan.armed = true;
  windows_->Select(u"Inbox");
  LPCSTR ids[] = {"m1", "unknown"};
  EXPECT_FALSE(store_->MarkAsSpam(ids, 2));
  std::vector<MESSAGEID> inboxIds = Ids(inbox_);
  ASSERT_EQ(inboxIds.size(), 1u);
  // Tagging succeeded before the move failed, so the tagged copy stays in the Inbox and the table
  // points to it.
  EXPECT_EQ(Text(inbox_, inboxIds[0]), Tagged(Message("m1")));
  EXPECT_EQ(Table(inbox_)->FindMessageId("m1"), inboxIds[0]);
  EXPECT_EQ(RecordsWith("COEMessageStore::MoveMessage failed (MsgId: " + std::to_string(inboxIds[0]) + ")").size(), 1u);
  // The unknown identity fails in the tag operation's words.
  EXPECT_EQ(RecordsWith("COEMessageStore::AddSpamTag, msgId :-1, Error in GetMessageProps").size(), 1u);
}

TEST_F(OEMessageStoreTest, ProgressWindowAbove20Messages) {
  for (DWORD count : {20u, 21u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) {
      // The count is part of each name, so identities from the 20-message round never match those
      // of the 21-message round.
      names.push_back("p" + std::to_string(count) + "-" + std::to_string(i));
      Put(inbox_, Message(names.back()));
    }
    FaultPlan plan;
    int shown = 0;
    Start(&plan);
    // The table's own window (when it had one) is gone first.
    for (int i = 0; i < 300 && FindWindowW(PRGS_WND_CLASS, nullptr); ++i) Sleep(10);
    // The progress window is counted once per message opened while it exists; the earlier wait
    // allows up to three seconds for a leftover window to close.
    plan.onOpen = [&] { shown += FindWindowW(PRGS_WND_CLASS, nullptr) != nullptr; };
    windows_->Select(u"Inbox");
    std::vector<LPCSTR> ids;
    for (const auto& name : names) ids.push_back(name.c_str());
    EXPECT_TRUE(store_->MarkAsSpam(ids.data(), count));
    // Only a marking of more than 20 messages shows the progress window. Either way every message
    // leaves the Inbox.
    EXPECT_EQ(shown > 0, count > 20);
    EXPECT_EQ(Ids(inbox_), std::vector<MESSAGEID>{});
    // The store is deleted, and the test waits for its window to go, before the next round puts
    // its messages in.
    delete store_;
    store_ = nullptr;
    for (int i = 0; i < 300 && FindWindowW(PRGS_WND_CLASS, nullptr); ++i) Sleep(10);
  }
}

TEST_F(OEMessageStoreTest, NewMailAndTheSweep) {
  MESSAGEID old = Put(inbox_, Tagged(Message("old")));
  MESSAGEID kept = Put(inbox_, Message("kept"));
  Start();
  STOREFOLDERID junk = store_->GetJunkwardenId();
  // The sweep moves the tagged message to the spam folder, leaves the untagged one, and drops the
  // moved one from the Inbox table.
  store_->MoveTaggedInboxMessages();
  EXPECT_EQ(Ids(inbox_), std::vector<MESSAGEID>{kept});
  EXPECT_EQ(Ids(junk), std::vector<MESSAGEID>{old});
  EXPECT_EQ(Table(inbox_)->GetIdsTable().GetSize(), 1u);

  MESSAGEID spam = Put(inbox_, Tagged(Message("spam")));
  MESSAGEID ham = Put(inbox_, Message("ham"));
  // New mail that is tagged goes to the spam folder and is kept out of the Inbox table, while
  // untagged mail is recorded in the Inbox table.
  store_->OnInboxNewMessage(spam);
  store_->OnInboxNewMessage(ham);
  EXPECT_EQ(Ids(junk), (std::vector<MESSAGEID>{old, spam}));
  EXPECT_EQ(Table(inbox_)->FindMessageId("ham"), ham);
  EXPECT_EQ(Table(inbox_)->FindMessageId("spam"), MESSAGEID_INVALID);
  store_->OnJunkwardenNewMessage(spam);
  EXPECT_EQ(Table(junk)->FindMessageId("spam"), spam);

  // Once per store.
  MESSAGEID late = Put(inbox_, Tagged(Message("late")));
  // The sweep runs once per store, so a tagged message arriving later stays in the Inbox.
  store_->MoveTaggedInboxMessages();
  EXPECT_EQ(Ids(inbox_), (std::vector<MESSAGEID>{kept, ham, late}));
}

TEST_F(OEMessageStoreTest, NothingHappensBeforeInitializeAndCOMIsLeftAloneWhenItWasNotStarted) {
  COEMessageStore idle;
  LPCSTR ids[] = {"m1"};
  // A store never initialised refuses every action and reports the junk folder and auto-report
  // options as off.
  EXPECT_FALSE(idle.MarkAsSpam(ids, 1));
  EXPECT_FALSE(idle.RegisterInboxNotification(windows_->main(), TRUE));
  EXPECT_FALSE(idle.UseJunkwardenFolder());
  EXPECT_FALSE(idle.IsAutoReportSpam());

  // Without ZELSet.dll, Initialize fails.
  std::filesystem::remove(HostPath(u"C:\\Program Files\\Corvane\\ZEL\\ZELSet.dll"));
  {
    COEMessageStore failed;
    EXPECT_FALSE(failed.Initialize());
  }
  // The test's own apartment is still there: the store did not end it.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
}

}  // namespace
}  // namespace zel::storetest
