// A folder's identity table: built from the store, kept in its ids file, loaded again while
// the file matches the folder, and the identity it records for a message the same as the
// one the summary of that message gives when the user selects it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MessageFolder.h"
#include "Rfc822Msg.h"
#include "fake_store.h"
#include "testing.h"

namespace {

using zel::testing::FakeNamespace;

// Builds a minimal stored message: a Message-ID header with the given value, a Subject, any extra
// header lines from rest, the blank line and a body; for example, Message("<a@x>") gives
// "Message-ID: <a@x>\r\nSubject: s\r\n\r\nbody\r\n".
std::string Message(const std::string& messageId, const std::string& rest = "") {
  return "Message-ID: " + messageId + "\r\nSubject: s\r\n" + rest + "\r\nbody\r\n";
}

// Returns the file's whole contents, or the marker "(none)" when it cannot be opened, so a test
// can tell a missing file from an empty one.
std::string ReadIds(LPCWSTR path) {
  CFileX file;
  if (!file.Open(path, GENERIC_READ)) return "(none)";
  std::string bytes(file.GetSize(), '\0');
  // Shrinks the buffer to the byte count Read returned, so a short read leaves no trailing NUL
  // bytes in the result.
  bytes.resize(file.Read(bytes.data(), (DWORD)bytes.size()));
  return bytes;
}

void WriteIds(LPCWSTR path, const std::string& bytes) {
  std::u16string folder(path);
  // Creates each parent directory in turn. The search starts at index 3 to step past a drive root
  // such as "C:\", and each later backslash ends one directory prefix. The last component is the
  // file and is not created, and a directory that already exists is left as it is.
  for (size_t at = folder.find(u'\\', 3); at != std::u16string::npos; at = folder.find(u'\\', at + 1))
    CreateDirectoryW(folder.substr(0, at).c_str(), NULL);
  CFileX file;
  ASSERT_TRUE(file.Open(path, GENERIC_WRITE));
  ASSERT_TRUE(file.Write(bytes.data(), (DWORD)bytes.size()));
}

// Lays out one MsgIds record as raw bytes. The record starts zeroed, so a shorter identity ends in
// NUL. An identity as long as szMsgId fills the field with no terminator, and a longer one is cut.
std::string Record(DWORD id, const std::string& identity) {
  MsgIds ids{};
  ids.dwMessageId = id;
  memcpy(ids.szMsgId, identity.data(), std::min<size_t>(identity.size(), sizeof ids.szMsgId));
  return std::string((const char*)&ids, sizeof ids);
}

// The four-byte record count that opens an ids file, in the host's byte order.
std::string Count(DWORD n) { return std::string((const char*)&n, 4); }

class FolderTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    HKEY key;
    // The user id stored under the Identities key shows up as a directory in the ids file's path,
    // which the first test checks.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W("Identities"), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), 0);
    const WCHAR id[] = W("{1B2C3D4E-0000-4000-8000-000000000001}");
    RegSetValueExW(key, W("Last User ID"), 0, REG_SZ, (const BYTE*)id, sizeof id);
    RegCloseKey(key);
    // Folder 1 holds three messages, ids 1 to 3, whose identities are a, b and c.
    store_.folders.push_back({"Inbox", {{1, Message("<a@x>")}, {2, Message("<b@x>")}, {3, Message("<c@x>")}}});
  }

  // A folder object as the store makes one: constructed, initialised, its table ready.
  std::unique_ptr<CMessageFolder> Open(DWORD id = 1, INT type = 0) {
    // The folder id is 1-based and indexes store_.folders at id - 1, so it must name a folder
    // already pushed.
    auto folder = std::make_unique<CMessageFolder>(&store_, id, store_.folders[id - 1].name.c_str(), type);
    EXPECT_TRUE(folder->Initialize());
    folder->InitMessageIdsTable();
    return folder;
  }

  // Renders the table as "id=identity " pairs in table order, for example "1=a 2=b 3=c ", so one
  // string compare checks ids, identities and order together.
  static std::string Table(CMessageFolder& folder) {
    std::string out;
    for (DWORD i = 0; i < folder.GetIdsTable().GetSize(); ++i)
      out += std::to_string(folder.GetIdsTable()[i].dwMessageId) + "=" + folder.GetIdsTable()[i].szMsgId + " ";
    return out;
  }

  FakeNamespace store_;
};

// On the first open the table is built from the store, with one read per message, and is marked
// dirty. Destroying that folder writes the file. The second open loads the file, so the read count
// stays at three and the table starts clean.
TEST_F(FolderTest, TableIsBuiltKeptInItsFileAndLoadedAgain) {
  std::u16string path;
  {
    auto folder = Open();
    path = folder->GetIdsFilename();
    EXPECT_TRUE(path.ends_with(u"\\Identities\\{1B2C3D4E-0000-4000-8000-000000000001}\\Inbox.ids"));
    EXPECT_EQ(Table(*folder), "1=a 2=b 3=c ");
    EXPECT_TRUE(folder->IsDirty());
    // A folder of type 0 signals its Inbox ready event once its table is ready, whether the table
    // was built or loaded.
    EXPECT_EQ(WaitForSingleObject(folder->GetInboxReadyEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(store_.folders[0].opened, 3);
  }
  // The scope has ended, so the dirty table was written out as a count of 3 followed by the three
  // records.
  EXPECT_EQ(ReadIds(path.c_str()), Count(3) + Record(1, "a") + Record(2, "b") + Record(3, "c"));

  auto folder = Open();
  EXPECT_EQ(store_.folders[0].opened, 3);  // loaded, not read from the store
  EXPECT_FALSE(folder->IsDirty());
  EXPECT_EQ(folder->FindMessageId("b"), 2u);
  EXPECT_EQ(WaitForSingleObject(folder->GetInboxReadyEvent(), 0), WAIT_OBJECT_0);
}

// A file that does not match the folder, or that is damaged, is never read past what it
// holds: the table is built from the store and the file written anew.
TEST_F(FolderTest, AFileThatDoesNotMatchIsRebuilt) {
  // Starts from a record with id 2 and overwrites the 160 bytes after the four-byte id with 'b',
  // so the identity field holds no NUL at all.
  std::string unterminated = Record(2, "");
  memset(&unterminated[4], 'b', 160);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count one short", Count(2) + Record(1, "a") + Record(2, "b")},
      {"count one more", Count(4) + Record(1, "a") + Record(2, "b") + Record(3, "c") + Record(4, "d")},
      {"shorter than a count", std::string("\x03\x00", 2)},
      {"count larger than the records", Count(3) + Record(1, "a") + Record(2, "b")},
      {"identity without terminator", Count(3) + Record(1, "a") + unterminated + Record(3, "c")},
      {"empty", ""},
  };
  // A temporary folder object, never initialised, is enough to learn the ids file path.
  std::u16string path = CMessageFolder(&store_, 1, "Inbox", 0).GetIdsFilename();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIds(path.c_str(), c.bytes);
    // The read counter is reset per case, so seeing three reads again proves that each damaged
    // file led to a rebuild and not to a load.
    store_.folders[0].opened = 0;
    {
      auto folder = Open();
      EXPECT_EQ(store_.folders[0].opened, 3);
      EXPECT_EQ(Table(*folder), "1=a 2=b 3=c ");
    }
    EXPECT_EQ(ReadIds(path.c_str()), Count(3) + Record(1, "a") + Record(2, "b") + Record(3, "c"));
  }
}

// An empty folder with a leftover file: opening it deletes the file and leaves an empty table. The
// table is not dirty, so destroying the folder writes nothing back.
TEST_F(FolderTest, AStaleFileOfAnEmptyFolderIsDeleted) {
  store_.folders[0].messages.clear();
  std::u16string path = CMessageFolder(&store_, 1, "Inbox", 0).GetIdsFilename();
  WriteIds(path.c_str(), Count(1) + Record(1, "a"));
  {
    auto folder = Open();
    EXPECT_EQ(ReadIds(path.c_str()), "(none)");
    EXPECT_EQ(folder->GetIdsTable().GetSize(), 0u);
    EXPECT_EQ(WaitForSingleObject(folder->GetInboxReadyEvent(), 0), WAIT_OBJECT_0);
  }
  EXPECT_EQ(ReadIds(path.c_str()), "(none)");  // nothing changed, nothing written
}

TEST_F(FolderTest, Lookups) {
  std::string longId(200, 'L');
  store_.folders[0].messages = {
      {1, Message("<" + longId + "@x>")},
      {2, Message("<dup@one>")},
      {3, Message("<dup@two>")},
      {4, "Message-ID:\r\n <folded@x>\r\nX-OriginalArrivalTime: 1 (UTC) FILETIME=[0A1B2C3D:01C70F00]\r\n\r\n"},
      {5, "Subject: no id, no stamp, no date\r\n\r\n"},
      {6, Message("<20020626.ABC:123,x@host>")},
  };
  auto folder = Open();
  // A 200-character identity is kept cut to 159 characters, so only the 159-character prefix finds
  // message 1 and the full string finds nothing (0xFFFFFFFF).
  EXPECT_EQ(folder->FindMessageId(longId.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(folder->FindMessageId(longId.substr(0, 159).c_str()), 1u);
  // Both <dup@one> and <dup@two> record "dup", since the angle brackets and the part from '@' on
  // are dropped. A lookup returns the first match, id 2, and once 2 is removed it returns id 3.
  EXPECT_EQ(folder->FindMessageId("dup"), 2u);
  // A Message-ID whose value sits on a folded continuation line is still read.
  EXPECT_EQ(folder->FindMessageId("folded"), 4u);
  // Dots, colons and commas stay in the identity; only the part from '@' on is dropped.
  EXPECT_EQ(folder->FindMessageId("20020626.ABC:123,x"), 6u);
  // The message without identity has a record (a rebuild keeps every message) that no
  // lookup finds: an empty identity names no message.
  EXPECT_EQ(folder->GetIdsTable().GetSize(), 6u);
  EXPECT_EQ(folder->FindMessageId(""), 0xFFFFFFFFu);
  EXPECT_EQ(folder->FindMessageId(NULL), 0xFFFFFFFFu);

  // AddMessageId refuses an id already in the table and an id the store lacks, and in both cases
  // leaves the table size at six.
  EXPECT_FALSE(folder->AddMessageId(2));  // already recorded
  EXPECT_FALSE(folder->AddMessageId(99));  // not in the folder
  EXPECT_EQ(folder->GetIdsTable().GetSize(), 6u);
  folder->RemoveMessageId(2);
  EXPECT_EQ(folder->FindMessageId("dup"), 3u);
  // Message 7 is added to the store only after the table was built, so it becomes known only
  // through AddMessageId.
  store_.folders[0].messages[7] = Message("<new@x>");
  EXPECT_TRUE(folder->AddMessageId(7));
  EXPECT_EQ(folder->FindMessageId("new"), 7u);
}

TEST_F(FolderTest, RemovingAnUnknownIdLeavesTheTableClean) {
  // The first open builds the table and writes the file as it is destroyed, so the second open
  // loads a clean table.
  Open().reset();
  auto folder = Open();
  // Removing an id the table does not hold must not mark the table dirty.
  folder->RemoveMessageId(99);
  EXPECT_FALSE(folder->IsDirty());
}

// A second folder also named Inbox but of type -1 gets the same ids file path, because the path
// depends on the name. It has no Inbox ready event, and its table holds its own message, id 10.
TEST_F(FolderTest, TwoFoldersOfOneNameShareOneIdsFile) {
  store_.folders.push_back({"Inbox", {{10, Message("<z@x>")}}});
  auto inbox = Open(1, 0);
  auto other = Open(2, -1);
  EXPECT_EQ(std::u16string(inbox->GetIdsFilename()), std::u16string(other->GetIdsFilename()));
  EXPECT_EQ(other->GetInboxReadyEvent(), nullptr);
  EXPECT_EQ(other->FindMessageId("z"), 10u);
}

TEST_F(FolderTest, AFolderNameNeverLeavesTheIdentityFolder) {
  std::u16string inbox = CMessageFolder(&store_, 1, "Inbox", 0).GetIdsFilename();
  std::u16string tricky = CMessageFolder(&store_, 1, "..\\..\\x:y", -1).GetIdsFilename();
  // Nine is the length of "Inbox.ids", so the prefix compared is the identity directory.
  // Backslashes and the colon in the name become '_' and the dots stay, while a name made only of
  // ".." has its dots replaced as well.
  EXPECT_EQ(tricky.substr(0, inbox.size() - 9), inbox.substr(0, inbox.size() - 9));
  EXPECT_EQ(tricky.substr(inbox.size() - 9), u".._.._x_y.ids");
  std::u16string dots = CMessageFolder(&store_, 1, "..", -1).GetIdsFilename();
  EXPECT_EQ(dots.substr(inbox.size() - 9), u"__.ids");
}

TEST_F(FolderTest, DeleteMessagesRemovesThemFromStoreAndTable) {
  auto folder = Open();
  LPCSTR both[] = {"a", "c"};
  // Deleting a and c removes them from both the store and the table, leaving only "2=b ".
  ASSERT_TRUE(folder->DeleteMessages(both, 2));
  EXPECT_EQ(Table(*folder), "2=b ");
  EXPECT_EQ(store_.folders[0].messages.size(), 1u);
  LPCSTR unknown[] = {"b", "nobody"};
  // When any identity is unknown the call fails and b also stays in the table. A null array and a
  // zero count each fail too.
  EXPECT_FALSE(folder->DeleteMessages(unknown, 2));  // the store refuses an id it lacks
  EXPECT_EQ(Table(*folder), "2=b ");
  EXPECT_FALSE(folder->DeleteMessages(NULL, 1));
  EXPECT_FALSE(folder->DeleteMessages(both, 0));
}

// A folder of type -1 named Junkwarden signals the Junkwarden ready event and has no Inbox event.
// Registering a window adds it to the store's list. Unregistering works once and fails the second
// time.
TEST_F(FolderTest, NotificationWindowsAndReadyEvents) {
  store_.folders.push_back({"Junkwarden", {}});
  auto junk = Open(2, -1);
  EXPECT_EQ(WaitForSingleObject(junk->GetJunkwardenReadyEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(junk->GetInboxReadyEvent(), nullptr);
  HWND window = (HWND)0x1234;
  EXPECT_TRUE(junk->RegisterNotificationWindow(window, TRUE));
  EXPECT_EQ(store_.folders[1].windows.size(), 1u);
  EXPECT_TRUE(junk->RegisterNotificationWindow(window, FALSE));
  EXPECT_FALSE(junk->RegisterNotificationWindow(window, FALSE));
  // A folder id of 0xFFFFFFFF fails Initialize, and window registration on it fails as well.
  CMessageFolder closed(&store_, 0xFFFFFFFF, "x", -1);
  EXPECT_FALSE(closed.Initialize());
  EXPECT_FALSE(closed.RegisterNotificationWindow(window, TRUE));
}

// A CFileX that was never opened answers Read with 0, Write with false, Tell with 0xFFFFFFFF and
// GetSize with 0. Open fails for a NULL path and for an unreachable drive.
TEST(FileX, OpenReadWriteAndClosedAnswers) {
  CFileX file;
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_EQ(file.Tell(), 0xFFFFFFFFu);
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_FALSE(file.Open(NULL, GENERIC_READ));
  EXPECT_FALSE(file.Open(W("Z:\\tmp\\zel-filex-test"), GENERIC_READ | GENERIC_WRITE));
}

// Every corpus message, stored in a folder: the identity the folder records is the one the
// summary of the same message gives when it is selected (cut as the record cuts it).
class FolderCorpusTest : public zel::testing::CorpusTest {
 protected:
  void SetUp() override {
    CorpusTest::SetUp();
    // mkdtemp replaces the XXXXXX in place and returns null on failure. ZEL_PREFIX then points the
    // code under test at this fresh directory, which TearDown removes again.
    char tmpl[] = "/tmp/zel-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    prefix_ = tmpl;
    setenv("ZEL_PREFIX", prefix_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(prefix_, ignored);
    unsetenv("ZEL_PREFIX");
    CorpusTest::TearDown();
  }
  std::string prefix_;
};

TEST_F(FolderCorpusTest, StoredAndSelectedMessagesHaveOneIdentity) {
  FakeNamespace store;
  store.folders.push_back({"Inbox", {}});
  DWORD id = 0;
  // Corpus messages get ids 1, 2, 3… in corpus order, so table index i pairs with Corpus()[i] only
  // while a rebuild keeps the store's order.
  for (const Message& m : Corpus()) store.folders[0].messages[++id] = m.text;
  CMessageFolder folder(&store, 1, "Inbox", 0);
  folder.SetDeleteIdsFile(TRUE);
  ASSERT_TRUE(folder.Initialize());
  folder.InitMessageIdsTable();
  ASSERT_EQ(folder.GetIdsTable().GetSize(), Corpus().size());
  for (DWORD i = 0; i < folder.GetIdsTable().GetSize(); ++i) {
    const Message& m = Corpus()[i];
    CRfc822Msg* summary = CRfc822Msg::Create();
    summary->SetMessage(m.text.data(), (DWORD)m.text.size());
    // The identity the summary gives is cut to 159 characters, the length a record keeps.
    std::string selected = std::string(summary->GetMessageIdentity()).substr(0, 159);
    summary->Release();
    std::string stored = folder.GetIdsTable()[i].szMsgId;
    // An empty identity is compared but never looked up, because an empty identity names no
    // message.
    if (stored != selected) Fail(m, "stored '" + stored + "', selected '" + selected + "'");
    else if (!stored.empty() && folder.FindMessageId(selected.c_str()) == 0xFFFFFFFF)
      Fail(m, "not found");
  }
}

}  // namespace
