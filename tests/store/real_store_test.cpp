// A folder of the real store (ZelStore.dll in the prefix, reached through COM): its table
// built, kept, loaded, and changed as messages come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "MessageFolder.h"
#include "testing.h"
#include "win/objbase.h"

namespace {

// Copies the built ZelStore.dll into the client's directory in the prefix, then reaches it through
// COM in a single-threaded apartment and opens the Inbox for every test.
class RealStoreTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    GetFileAttributesW(W("C:\\"));  // makes the prefix, with the store's registration
    std::string client = hostPath("drive_c/Program Files/Outlook Express");
    std::filesystem::create_directories(client);
    std::filesystem::copy_file(zel::testing::BinPath("../lib/ZelStore.dll"), client + "/ZelStore.dll");
    // Requires S_OK, so this must be the thread's first COM start; TearDown's CoUninitialize
    // balances it.
    ASSERT_EQ(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_StoreNamespace, NULL, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                               (void**)&namespace_),
              S_OK);
    ASSERT_EQ(namespace_->Initialize(NULL, 0), S_OK);
    IStoreFolder* inbox = NULL;
    ASSERT_EQ(namespace_->OpenSpecialFolder(FOLDER_INBOX, 0, &inbox), S_OK);
    // The size field must be set before GetFolderProps; the Inbox's folder id is taken from the
    // result.
    FOLDERPROPS props = {sizeof props};
    inbox->GetFolderProps(0, &props);
    inboxId_ = props.dwFolderId;
    // The fixture keeps this reference and releases it in TearDown, before the namespace.
    inbox_ = inbox;
  }
  void TearDown() override {
    if (inbox_) inbox_->Release();
    if (namespace_) namespace_->Release();
    CoUninitialize();
    PrefixTest::TearDown();
  }

  // Stores text as a new Inbox message: the stream is created, written and committed under the id
  // CreateStream gave. The byte count Write reports is not checked.
  MESSAGEID Store(const std::string& text) {
    IStream* stream = NULL;
    MESSAGEID id = MESSAGEID_INVALID;
    EXPECT_EQ(inbox_->CreateStream(NULL, 0, &stream, &id), S_OK);
    ULONG written = 0;
    stream->Write(text.data(), (ULONG)text.size(), &written);
    EXPECT_EQ(inbox_->CommitStream(NULL, 0, 0, stream, id, NULL), S_OK);
    stream->Release();
    return id;
  }

  IStoreNamespace* namespace_ = NULL;
  IStoreFolder* inbox_ = NULL;
  STOREFOLDERID inboxId_ = FOLDERID_INVALID;
};

TEST_F(RealStoreTest, TableFollowsTheStoreAcrossRuns) {
  MESSAGEID a = Store("Message-ID: <a@x>\r\nSubject: a\r\n\r\nbody\r\n");
  // The identity is on a continuation line folded with a tab, and its colon and commas are kept as
  // "b:1,2".
  MESSAGEID b = Store("Message-ID:\r\n\t<b:1,2@x>\r\nSubject: b\r\n\r\nbody\r\n");
  std::u16string path;
  {
    CMessageFolder folder(namespace_, inboxId_, "Inbox", 0);
    ASSERT_TRUE(folder.Initialize());
    folder.InitMessageIdsTable();
    path = folder.GetIdsFilename();
    EXPECT_TRUE(folder.IsDirty());
    EXPECT_EQ(folder.FindMessageId("a"), a);
    EXPECT_EQ(folder.FindMessageId("b:1,2"), b);
    // A message added after the table was built enters it only through AddMessageId, and the first
    // folder's destruction writes three records.
    MESSAGEID c = Store("Message-ID: <c@x>\r\n\r\nbody\r\n");
    EXPECT_TRUE(folder.AddMessageId(c));
    EXPECT_EQ(folder.FindMessageId("c"), c);
  }
  {
    CMessageFolder folder(namespace_, inboxId_, "Inbox", 0);
    ASSERT_TRUE(folder.Initialize());
    folder.InitMessageIdsTable();
    // The second run loads the file, so its table starts clean with three records.
    EXPECT_FALSE(folder.IsDirty());  // loaded: three messages, three records
    ASSERT_EQ(folder.GetIdsTable().GetSize(), 3u);
    EXPECT_EQ(folder.FindMessageId("b:1,2"), b);
    LPCSTR gone[] = {"a"};
    // DeleteMessages removes a from the store as well as the table, so opening it afterwards
    // fails.
    ASSERT_TRUE(folder.DeleteMessages(gone, 1));
    EXPECT_EQ(folder.FindMessageId("a"), MESSAGEID_INVALID);
    IStream* stream = NULL;
    EXPECT_NE(inbox_->OpenMessage(a, IID_IStream, (void**)&stream), S_OK);
  }
  // The third run loads a clean two-record table, so the file written at the end of the second run
  // already reflected the deletion.
  CMessageFolder folder(namespace_, inboxId_, "Inbox", 0);
  ASSERT_TRUE(folder.Initialize());
  EXPECT_EQ(folder.GetMessageCount(), 2u);
  folder.InitMessageIdsTable();
  EXPECT_FALSE(folder.IsDirty());
  EXPECT_EQ(folder.GetIdsTable().GetSize(), 2u);
  EXPECT_EQ(folder.FindMessageId("b:1,2"), b);
}

}  // namespace

namespace {

// zel-store ids shows the table the add-in's folder object makes, and leaves its file.
TEST_F(RealStoreTest, ToolShowsTheTableBuiltThenLoaded) {
  // One message has a folded identity and the other has none; the tool lists the second as "(no
  // identity)".
  Store("Message-ID:\r\n <folded@x>\r\n\r\nbody\r\n");
  Store("Subject: nothing to go by\r\n\r\nbody\r\n");
  std::string zelStore = zel::testing::BinPath("zel-store");
  auto built = zel::testing::Run(zelStore, {"ids", "Inbox"});
  EXPECT_EQ(built.exitCode, 0) << built.err;
  EXPECT_NE(built.out.find("table:    2 records, built from the store\n"), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("         1  folded\n         2  (no identity)\n"), std::string::npos) << built.out;
  // The second run finds the file the first run left and loads it.
  auto loaded = zel::testing::Run(zelStore, {"ids", "Inbox"});
  EXPECT_NE(loaded.out.find("2 records, loaded from the ids file"), std::string::npos) << loaded.out;
  // The folder can be named by its id, and --rebuild builds the table from the store even though a
  // file exists.
  auto rebuilt = zel::testing::Run(zelStore, {"ids", "1", "--rebuild"});
  EXPECT_NE(rebuilt.out.find("2 records, built from the store"), std::string::npos) << rebuilt.out;
  // An unknown folder path ends the tool with a non-zero code and exactly one line of error.
  auto bad = zel::testing::Run(zelStore, {"ids", "Inbox/nowhere"});
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

}  // namespace
