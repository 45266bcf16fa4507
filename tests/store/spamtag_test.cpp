// The spam mark on stored messages: the tag test reads only the header, tagging and
// untagging store an edited copy (every other byte kept, NUL bytes too) with the old
// state, read, under a new id.
#include <string>

#include "addin_fixture.h"
#include "faulty_store.h"

namespace zel::storetest {
namespace {

class SpamTagTest : public AddinStoreTest {
 protected:
  void SetUp() override {
    AddinStoreTest::SetUp();
    inbox_ = InboxId();
  }
  // A store object over the prefix's store, initialised.
  void Start() {
    ASSERT_TRUE(store_.Initialize());
    folder_ = store_.GetInboxFolder();
  }
  COEMessageStore store_;
  IStoreFolder* folder_ = nullptr;
  STOREFOLDERID inbox_ = FOLDERID_INVALID;
};

TEST_F(SpamTagTest, TagTestLooksAtTheHeaderOnly) {
  std::string longHeader = "Subject: x\r\nX-Long: " + std::string(3000, 'h') + "\r\n\r\n";
  struct Case {
    const char* what;
    std::string text;
    bool tagged;
  } cases[] = {
      {"tag field", "Subject: x\r\nX-ZELTag: [SPAM]\r\n\r\nbody\r\n", true},
      {"other letter case", "Subject: x\r\nx-zeltag: [SPAM]\r\n\r\nbody\r\n", false},
      // The first chunk holds the end of the header and what follows it.
      {"body in the header's chunk", "Subject: x\r\n\r\nX-ZELTag: in the body\r\n", true},
      {"body behind the header's chunk", longHeader + std::string(2100, 'b') + "X-ZELTag: late\r\n", false},
      {"body behind a header of bare line feeds", "Subject: x\n\n" + std::string(2100, 'b') + "X-ZELTag: late\n", false},
      {"after a long header", "X-Long: " + std::string(3000, 'h') + "\r\nX-ZELTag: t\r\n\r\n", true},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store_.HasSpamTag(Put(inbox_, c.text), folder_), c.tagged);
  }
  EXPECT_FALSE(store_.HasSpamTag(MESSAGEID_INVALID, folder_));
  EXPECT_FALSE(store_.HasSpamTag(Put(inbox_, cases[0].text), nullptr));
}

TEST_F(SpamTagTest, TaggingStoresAReadCopyWithTheOldStateUnderANewId) {
  std::string text = Message("m1");
  MESSAGEID id = Put(inbox_, text, MSG_UNREAD | MSG_RECEIVED | MSG_FLAGGED);
  Start();
  DWORD newId = id;
  store_.AddSpamTag(&newId, folder_);
  ASSERT_NE(newId, id);
  EXPECT_EQ(Text(inbox_, id), "<none>");
  std::string expected = text;
  expected.replace(expected.find("Hello"), 5, "[SPAM] Hello");
  expected.insert(expected.find("\r\n\r\n") + 2, "X-ZELTag: [SPAM]\r\nX-ZEL: Marked by the user\r\n");
  EXPECT_EQ(Text(inbox_, newId), expected);
  EXPECT_EQ(State(inbox_, newId), static_cast<DWORD>(MSG_RECEIVED | MSG_FLAGGED));
  EXPECT_TRUE(store_.HasSpamTag(newId, folder_));

  // Untagging gives back the text, but for the "X-ZEL" field that stays.
  DWORD untaggedId = newId;
  store_.RemoveSpamTag(&untaggedId, folder_);
  ASSERT_NE(untaggedId, newId);
  expected = text;
  expected.insert(expected.find("\r\n\r\n") + 2, "X-ZEL: Marked by the user\r\n");
  EXPECT_EQ(Text(inbox_, untaggedId), expected);
  EXPECT_EQ(Ids(inbox_), std::vector<MESSAGEID>{untaggedId});
}

// The id names the copy only once the copy is committed; the original goes only then.
TEST_F(SpamTagTest, TheIdChangesOnlyWithACommittedCopy) {
  struct Case {
    Fault fault;
    bool copied, originalKept;
  } cases[] = {{Fault::Read, false, true},   {Fault::Create, false, true}, {Fault::Write, false, true},
               {Fault::Commit, false, true}, {Fault::Delete, true, true},  {Fault::None, true, false}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    std::string text = Message("c" + std::to_string(static_cast<int>(c.fault)));
    MESSAGEID id = Put(inbox_, text);
    FaultPlan plan{c.fault, true};
    FaultyFolder* folder = new FaultyFolder(Open(inbox_), &plan);
    folder->inner()->AddRef();
    DWORD newId = id;
    store_.AddSpamTag(&newId, folder);
    folder->Release();
    EXPECT_EQ(newId != id, c.copied);
    EXPECT_EQ(Text(inbox_, id), c.originalKept ? text : "<none>");
    if (c.copied) {
      EXPECT_EQ(Text(inbox_, newId), Tagged(text));
    }
  }
}

TEST_F(SpamTagTest, UntaggingDropsWhatStandsBeforeTheTag) {
  MESSAGEID id = Put(inbox_, "Subject: Re: [SPAM] Hello \r\nX-ZELTag: [SPAM]\r\n\r\nbody\r\n");
  MESSAGEID plain = Put(inbox_, "Subject: Re: [SPAM] Hello\r\n\r\nbody\r\n");
  Start();
  DWORD newId = id;
  store_.RemoveSpamTag(&newId, folder_);
  EXPECT_EQ(Text(inbox_, newId), "Subject: Hello\r\n\r\nbody\r\n");
  // No tag field: nothing is stored anew.
  DWORD same = plain;
  store_.RemoveSpamTag(&same, folder_);
  EXPECT_EQ(same, plain);
  EXPECT_EQ(Text(inbox_, plain), "Subject: Re: [SPAM] Hello\r\n\r\nbody\r\n");
}

TEST_F(SpamTagTest, AnEmptyTagLeavesABlankThatUntaggingTrims) {
  SetSpamTag("");
  MESSAGEID id = Put(inbox_, "Subject: Hello\r\n\r\nbody\r\n");
  Start();
  DWORD newId = id;
  store_.AddSpamTag(&newId, folder_);
  EXPECT_EQ(Text(inbox_, newId), "Subject:  Hello\r\nX-ZELTag: \r\nX-ZEL: Marked by the user\r\n\r\nbody\r\n");
  store_.RemoveSpamTag(&newId, folder_);
  EXPECT_EQ(Text(inbox_, newId), "Subject: Hello\r\nX-ZEL: Marked by the user\r\n\r\nbody\r\n");
}

TEST_F(SpamTagTest, NothingIsEditedBeforeInitialize) {
  MESSAGEID id = Put(inbox_, Message("m1"));
  DWORD newId = id;
  IStoreFolder* inbox = Open(inbox_);
  store_.AddSpamTag(&newId, inbox);
  EXPECT_EQ(newId, id);
  EXPECT_EQ(Text(inbox_, id), Message("m1"));
}

}  // namespace
}  // namespace zel::storetest
