// Marking as spam and as not spam in a real child process whose store calls fail one at a
// time, or which is killed at each step of the edit: afterwards every message is still in
// the store, as it was or as its edited copy, the store's file is sound, and each ids file
// is the old one or a sound new one.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "addin_fixture.h"
#include "faulty_store.h"
#include "zel/text.h"

namespace zel::storetest {
namespace {

using zel::testing::Child;

struct Case {
  Fault fault;
  int originals, copies;  // how often the message is in the store afterwards, in each form
};

const Case kCases[] = {
    {Fault::None, 0, 1},   {Fault::Props, 1, 0},           {Fault::Open, 1, 0},
    {Fault::Read, 1, 0},   {Fault::Create, 1, 0},          {Fault::Write, 1, 0},
    {Fault::Commit, 1, 0}, {Fault::Delete, 1, 1},          {Fault::Move, 0, 1},
    {Fault::KillAfterRead, 1, 0}, {Fault::KillAfterCommit, 1, 1}, {Fault::KillAfterDelete, 0, 1},
};

bool Kills(Fault f) { return f == Fault::KillAfterRead || f == Fault::KillAfterCommit || f == Fault::KillAfterDelete; }

class FaultTest : public AddinStoreTest {
 protected:
  void SetUp() override {
    AddinStoreTest::SetUp();
    inbox_ = InboxId();
    WriteIdsFiles();  // makes the spam folder
  }

  // Opens and closes the add-in's store, which writes the folders' ids files; keeps their
  // paths.
  void WriteIdsFiles() {
    COEMessageStore store;
    ASSERT_TRUE(store.Initialize());
    store.InitMessageIdsTables();
    junk_ = store.GetJunkwardenId();
    idsFiles_.clear();
    for (DWORD i = 0; i < store.GetFolderCount(); ++i)
      idsFiles_[store.GetFolder(i)->GetFolderId()] = HostPath(store.GetFolder(i)->GetIdsFilename());
  }

  // The ids file of a folder is the old one, or holds exactly N records of messages that
  // are in the folder.
  void ExpectOldOrSound(STOREFOLDERID folder, const std::string& old) {
    std::string now = zel::testing::ReadFile(idsFiles_[folder]);
    if (now == old) return;
    ASSERT_GE(now.size(), 4u);
    DWORD count = 0;
    memcpy(&count, now.data(), 4);
    ASSERT_EQ(now.size(), 4 + 164 * static_cast<size_t>(count));
    std::vector<MESSAGEID> ids = Ids(folder);
    for (DWORD i = 0; i < count; ++i) {
      MESSAGEID id = 0;
      memcpy(&id, now.data() + 4 + 164 * i, 4);
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "record " << i << " names message " << id;
    }
  }

  std::map<std::string, int> Texts() {
    std::map<std::string, int> texts;
    for (STOREFOLDERID folder : {inbox_, junk_})
      for (MESSAGEID id : Ids(folder)) ++texts[Text(folder, id)];
    return texts;
  }

  STOREFOLDERID inbox_ = FOLDERID_INVALID, junk_ = FOLDERID_INVALID;
  std::map<STOREFOLDERID, std::string> idsFiles_;
};

TEST_F(FaultTest, NoMessageIsLostWhateverFailsAndWhereverTheProcessDies) {
  int n = 0;
  for (bool spam : {true, false}) {
    for (const Case& c : kCases) {
      std::string name = "f" + std::to_string(n++);
      SCOPED_TRACE(name + (spam ? " spam" : " not spam") + " fault " + std::to_string(static_cast<int>(c.fault)));
      std::string plain = Message(name), tagged = Tagged(plain);
      std::string untagged = plain;
      untagged.insert(untagged.find("\r\n\r\n") + 2, "X-ZEL: Marked by the user\r\n");
      const std::string& original = spam ? plain : tagged;
      const std::string& copy = spam ? tagged : untagged;
      std::map<std::string, int> before = Texts();
      Put(spam ? inbox_ : junk_, original);
      WriteIdsFiles();
      std::string oldInbox = zel::testing::ReadFile(idsFiles_[inbox_]);
      std::string oldJunk = zel::testing::ReadFile(idsFiles_[junk_]);

      Child child = Child::Start([&](int, int) {
        HostWindows windows;
        windows.Select(spam ? u"Inbox" : u"Junkwarden");
        if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) < 0) return 10;
        IStoreNamespace* real = nullptr;
        if (CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                             reinterpret_cast<void**>(&real)) < 0)
          return 11;
        FaultPlan plan;
        plan.fault = c.fault;
        COEMessageStore* store = new COEMessageStore();
        gpOEMessageStore = store;
        IStoreNamespace* faulty = new FaultyNamespace(real, &plan);
        store->SetStoreNamespace(faulty);
        faulty->Release();
        real->Release();
        if (!store->Initialize()) return 12;
        store->InitMessageIdsTables();
        plan.armed = true;
        LPCSTR ids[] = {name.c_str()};
        BOOL moved = spam ? store->MarkAsSpam(ids, 1) : store->MarkAsNotSpam(ids, 1);
        delete store;
        return moved ? 0 : 1;
      });
      int exit = child.Join();
      if (Kills(c.fault))
        EXPECT_EQ(exit, -1);
      else
        EXPECT_EQ(exit, c.fault == Fault::Props || c.fault == Fault::Move ? 1 : 0);  // 1: the move failed

      EXPECT_EQ(IntegrityCheck(), "ok");
      std::map<std::string, int> after = Texts();
      int total = 0, totalBefore = 0;
      for (const auto& [text, count] : after) total += count;
      for (const auto& [text, count] : before) {
        totalBefore += count;
        EXPECT_EQ(after[text], count);  // the earlier cases' messages as they were
      }
      EXPECT_EQ(total - totalBefore, c.originals + c.copies);
      EXPECT_EQ(after[original] - before[original], c.originals);
      EXPECT_EQ(after[copy] - before[copy], c.copies);  // nothing else appeared or went
      ExpectOldOrSound(inbox_, oldInbox);
      ExpectOldOrSound(junk_, oldJunk);
    }
  }
}

}  // namespace
}  // namespace zel::storetest
