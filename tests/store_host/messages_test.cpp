// Messages in the store: text kept byte for byte through the streams, properties, the walk,
// state changes, deletion, copies and moves, and the transaction of CreateStream /
// CommitStream, also when the writer dies or another process writes at the same time.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "store_fixture.h"

namespace zel::storetest {
namespace {

const std::string kMessage(
    "From: \"Ann\" <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Re: Fw: plans\r\n"
    "Date: Tue, 02 Jul 2002 10:00:00 +0200\r\nMessage-ID: <4521.77@example.com>\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Disposition: attachment\r\n\r\n"
    "bin\0ary\r\n--b--\r\n",
    251);

using Messages = StoreTest;

TEST_F(Messages, TextPropertiesAndTheWalk) {
  IStoreFolder* inbox = Inbox();
  MESSAGEID first = Put(inbox, kMessage);
  const std::string bare("no header at all\n\0\n", 19);
  MESSAGEID second = Put(inbox, bare, 0);
  EXPECT_GT(second, first);
  EXPECT_EQ(Text(inbox, first), kMessage);
  EXPECT_EQ(Text(inbox, second), bare);
  EXPECT_EQ(Ids(inbox), (std::vector<MESSAGEID>{first, second}));

  FOLDERPROPS folder = Props(inbox);
  EXPECT_EQ(folder.cMessage, 2u);
  EXPECT_EQ(folder.cUnread, 1u);

  // Both the 32-bit size and this build's size are accepted; texts come without
  // MSGPROPS_FAST and go with FreeMessageProps.
  for (DWORD size : {DWORD(MESSAGEPROPS_SIZE_32BIT), DWORD(sizeof(MESSAGEPROPS))}) {
    MESSAGEPROPS props{};
    props.cbSize = size;
    ASSERT_EQ(inbox->GetMessageProps(first, 0, &props), S_OK);
    EXPECT_EQ(props.cbSize, size);
    EXPECT_EQ(props.dwMessageId, first);
    EXPECT_EQ(props.dwState, DWORD(MSG_UNREAD | MSG_RECEIVED));
    EXPECT_EQ(props.dwFlags, DWORD(IMF_MULTIPART | IMF_ATTACHMENTS));
    EXPECT_EQ(props.cbMessage, kMessage.size());
    EXPECT_STREQ(props.pszSubject, "Re: Fw: plans");
    EXPECT_STREQ(props.pszNormalSubject, "plans");
    EXPECT_STREQ(props.pszDisplayFrom, "\"Ann\" <ann@example.com>");
    // 2002-07-02 08:00:00 UTC
    EXPECT_EQ((ULONGLONG(props.ftSent.dwHighDateTime) << 32) | props.ftSent.dwLowDateTime, 126700704000000000ull);
    EXPECT_EQ(inbox->FreeMessageProps(&props), S_OK);
    EXPECT_EQ(props.pszSubject, nullptr);
  }
  MESSAGEPROPS props{};
  props.cbSize = 40;
  EXPECT_EQ(inbox->GetMessageProps(first, 0, &props), E_INVALIDARG);
  props.cbSize = sizeof props;
  EXPECT_EQ(inbox->GetMessageProps(9999, MSGPROPS_FAST, &props), E_INVALIDARG);
  EXPECT_EQ(inbox->GetMessageProps(first, MSGPROPS_FAST, &props), S_OK);
  EXPECT_EQ(props.pszSubject, nullptr);

  // A walk from a given id, and one of another folder sees nothing of this one.
  HENUMSTORE walk = nullptr;
  ASSERT_EQ(inbox->GetFirstMessage(MSGPROPS_FAST, 0, second, &props, &walk), S_OK);
  EXPECT_EQ(props.dwMessageId, second);
  EXPECT_EQ(inbox->GetNextMessage(walk, MSGPROPS_FAST, &props), S_FALSE);
  EXPECT_EQ(inbox->GetMessageClose(walk), S_OK);
  EXPECT_EQ(inbox->GetMessageClose(walk), E_HANDLE);
  IStoreFolder* drafts = nullptr;
  ASSERT_EQ(store_->OpenSpecialFolder(FOLDER_DRAFT, 0, &drafts), S_OK);
  EXPECT_EQ(drafts->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk), S_FALSE);
  EXPECT_EQ(walk, nullptr);
  EXPECT_EQ(Text(drafts, first), "<none>");
  drafts->Release();
  inbox->Release();
}

// A walk takes its ids when it begins and gives each message as it then is: messages that
// left the folder meanwhile are passed over, by this process or by another, and a changed
// state shows; messages that came after the walk began are not given. Each message given
// opens with its own text, and not once it has gone.
TEST_F(Messages, AWalkGivesEachMessageAsItIsWhenItsTurnComes) {
  IStoreFolder* inbox = Inbox();
  IStoreFolder* deleted = nullptr;
  ASSERT_EQ(store_->OpenSpecialFolder(FOLDER_DELETED, 0, &deleted), S_OK);
  std::vector<MESSAGEID> ids;
  std::map<MESSAGEID, std::string> texts;
  for (int k = 0; k < 150; ++k) {
    // One text too long to be read ahead with its message.
    std::string text = "Subject: " + std::to_string(k) + "\r\n\r\n" + std::string(k == 3 ? 70000 : k, 'x');
    ids.push_back(Put(inbox, text));
    texts[ids.back()] = text;
  }
  MESSAGEPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  ASSERT_EQ(inbox->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk), S_OK);
  std::vector<MESSAGEID> seen{props.dwMessageId};
  auto walkOn = [&](size_t count) {
    DWORD readState = 0;
    for (size_t k = 0; k < count && inbox->GetNextMessage(walk, MSGPROPS_FAST, &props) == S_OK; ++k) {
      seen.push_back(props.dwMessageId);
      EXPECT_EQ(Text(inbox, props.dwMessageId), texts[props.dwMessageId]);
      if (props.dwMessageId == ids[12]) readState = props.dwState;
    }
    return readState;
  };

  // Another process takes one message near and one far ahead of the walk.
  for (MESSAGEID id : {ids[5], ids[140]}) {
    auto rm = zel::testing::RunProgram(zel::testing::BinPath("zel-store"), {"rm", std::to_string(id)});
    ASSERT_EQ(rm.exitCode, 0) << rm.err;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  walkOn(5);
  ASSERT_EQ(seen.back(), ids[6]);
  ASSERT_EQ(inbox->GetNextMessage(walk, MSGPROPS_FAST, &props), S_OK);
  seen.push_back(props.dwMessageId);
  auto rm = zel::testing::RunProgram(zel::testing::BinPath("zel-store"), {"rm", std::to_string(ids[7])});
  ASSERT_EQ(rm.exitCode, 0) << rm.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Text(inbox, ids[7]), "<none>");
  ASSERT_EQ(inbox->GetNextMessage(walk, MSGPROPS_FAST, &props), S_OK);
  seen.push_back(props.dwMessageId);
  MESSAGEID given[] = {ids[8]};
  MESSAGEIDLIST givenList{sizeof(MESSAGEIDLIST), 1, given};
  ASSERT_EQ(inbox->DeleteMessages(&givenList, 0, nullptr), S_OK);
  EXPECT_EQ(Text(inbox, ids[8]), "<none>");

  // This process deletes, moves away and marks messages ahead, and adds one.
  MESSAGEID gone[] = {ids[10]}, moved[] = {ids[11]}, read[] = {ids[12]};
  MESSAGEIDLIST goneList{sizeof(MESSAGEIDLIST), 1, gone}, movedList{sizeof(MESSAGEIDLIST), 1, moved},
      readList{sizeof(MESSAGEIDLIST), 1, read};
  ASSERT_EQ(inbox->DeleteMessages(&goneList, 0, nullptr), S_OK);
  ASSERT_EQ(store_->CopyMoveMessages(inbox, deleted, &movedList, CMF_MOVE, 0, nullptr), S_OK);
  ASSERT_EQ(inbox->MarkMessagesAsRead(TRUE, 0, &readList), S_OK);
  MESSAGEID late = Put(inbox, "Subject: late\r\n\r\n");
  DWORD readState = walkOn(ids.size());
  EXPECT_EQ(inbox->GetMessageClose(walk), S_OK);

  std::vector<MESSAGEID> expected;
  for (size_t k = 0; k < ids.size(); ++k)
    if (k != 5 && k != 10 && k != 11 && k != 140) expected.push_back(ids[k]);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(readState & MSG_UNREAD, 0u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), late), 0);
  deleted->Release();
  inbox->Release();
}

TEST_F(Messages, AStreamBecomesAMessageOnlyByItsOwnCommit) {
  IStoreFolder* inbox = Inbox();
  IStoreFolder* drafts = nullptr;
  ASSERT_EQ(store_->OpenSpecialFolder(FOLDER_DRAFT, 0, &drafts), S_OK);
  IStream* stream = nullptr;
  MESSAGEID id = MESSAGEID_INVALID;
  ASSERT_EQ(inbox->CreateStream(nullptr, 0, &stream, &id), S_OK);
  ASSERT_EQ(stream->Write("Subject: x\r\n\r\nbody", 18, nullptr), S_OK);
  EXPECT_TRUE(Ids(inbox).empty());  // not a message before the commit
  // Another folder, another id, another stream: refused, nothing stored.
  EXPECT_EQ(drafts->CommitStream(nullptr, 0, 0, stream, id, nullptr), E_INVALIDARG);
  EXPECT_EQ(inbox->CommitStream(nullptr, 0, 0, stream, id + 1, nullptr), E_INVALIDARG);
  IStream* plain = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &plain), S_OK);
  EXPECT_EQ(inbox->CommitStream(nullptr, 0, 0, plain, id, nullptr), E_INVALIDARG);
  plain->Release();
  // The whole stream is the text, wherever its position stands.
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(inbox->CommitStream(nullptr, 0, MSG_FLAGGED, stream, id, nullptr), S_OK);
  EXPECT_EQ(inbox->CommitStream(nullptr, 0, 0, stream, id, nullptr), E_INVALIDARG);  // once only
  stream->Release();
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{id});
  EXPECT_EQ(Text(inbox, id), "Subject: x\r\n\r\nbody");

  // A stream dropped without its commit leaves nothing, and its id is not given again.
  MESSAGEID dropped = MESSAGEID_INVALID;
  ASSERT_EQ(inbox->CreateStream(nullptr, 0, &stream, &dropped), S_OK);
  stream->Release();
  EXPECT_GT(Put(inbox, "Subject: y\r\n\r\n"), dropped);
  EXPECT_EQ(Ids(inbox).size(), 2u);
  drafts->Release();
  inbox->Release();
}

TEST_F(Messages, StateDeletionCopiesAndMoves) {
  IStoreFolder* inbox = Inbox();
  IStoreFolder* deleted = nullptr;
  ASSERT_EQ(store_->OpenSpecialFolder(FOLDER_DELETED, 0, &deleted), S_OK);
  MESSAGEID a = Put(inbox, "Subject: a\r\n\r\n"), b = Put(inbox, "Subject: b\r\n\r\n"), c = Put(inbox, "Subject: c\r\n\r\n");
  MESSAGEID one[] = {a};
  MESSAGEIDLIST list{MESSAGEIDLIST_SIZE_32BIT, 1, one};
  EXPECT_EQ(inbox->MarkMessagesAsRead(TRUE, 0, &list), S_OK);
  EXPECT_EQ(Props(inbox).cUnread, 2u);
  DWORD states[1] = {};
  EXPECT_EQ(inbox->SetFlags(&list, MSG_FLAGGED, MSG_FLAGGED | MSG_RECEIVED, states), S_OK);
  EXPECT_EQ(states[0], DWORD(MSG_FLAGGED));
  EXPECT_EQ(inbox->MarkMessagesAsRead(TRUE, 0, nullptr), S_OK);
  EXPECT_EQ(Props(inbox).cUnread, 0u);

  // Deleted for good; ids that are not there (0xFFFFFFFF among them) are passed over.
  MESSAGEID doomed[] = {b, MESSAGEID_INVALID, 4242};
  MESSAGEIDLIST some{sizeof(MESSAGEIDLIST), 3, doomed};
  EXPECT_EQ(inbox->DeleteMessages(&some, 0, nullptr), S_OK);
  EXPECT_EQ(Ids(inbox), (std::vector<MESSAGEID>{a, c}));
  EXPECT_TRUE(Ids(deleted).empty());
  MESSAGEIDLIST badSize{20, 1, one};
  EXPECT_EQ(inbox->DeleteMessages(&badSize, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(inbox->DeleteMessages(nullptr, 0, nullptr), E_INVALIDARG);

  // A move keeps the id and clears the state bits asked for; a copy gets a new id.
  EXPECT_EQ(store_->CopyMoveMessages(inbox, deleted, &list, CMF_MOVE, MSG_FLAGGED, nullptr), S_OK);
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{c});
  EXPECT_EQ(Ids(deleted), std::vector<MESSAGEID>{a});
  MESSAGEPROPS props{};
  props.cbSize = sizeof props;
  ASSERT_EQ(deleted->GetMessageProps(a, MSGPROPS_FAST, &props), S_OK);
  EXPECT_EQ(props.dwState, 0u);
  MESSAGEID copied[] = {c};
  MESSAGEIDLIST copy{sizeof(MESSAGEIDLIST), 1, copied};
  EXPECT_EQ(store_->CopyMoveMessages(inbox, deleted, &copy, 0, 0, nullptr), S_OK);
  std::vector<MESSAGEID> there = Ids(deleted);
  ASSERT_EQ(there.size(), 2u);
  EXPECT_GT(there[1], c);
  EXPECT_EQ(Text(deleted, there[1]), "Subject: c\r\n\r\n");
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{c});
  // All or nothing: a message that is not in the source stops the whole move.
  MESSAGEID mixed[] = {c, a};
  MESSAGEIDLIST bad{sizeof(MESSAGEIDLIST), 2, mixed};
  EXPECT_EQ(store_->CopyMoveMessages(inbox, deleted, &bad, CMF_MOVE, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{c});
  deleted->Release();
  inbox->Release();
}

TEST_F(Messages, AWriterThatDiesBeforeItsCommitLeavesNothing) {
  Child writer = Child::Start([](int in, int out) {
    IStoreNamespace* store = OpenStore();
    IStoreFolder* inbox = nullptr;
    if (!store || store->OpenSpecialFolder(FOLDER_INBOX, 0, &inbox) != S_OK) return 1;
    IStream* stream = nullptr;
    MESSAGEID id = 0;
    if (inbox->CreateStream(nullptr, 0, &stream, &id) != S_OK) return 2;
    stream->Write("Subject: half\r\n\r\nthe first half", 31, nullptr);
    Child::Write(out, 'w');
    Child::Read(in);  // killed here
    return 0;
  });
  ASSERT_EQ(Child::Read(writer.fromChild), 'w');
  EXPECT_EQ(writer.Kill(), -1);
  IStoreFolder* inbox = Inbox();
  EXPECT_TRUE(Ids(inbox).empty());
  MESSAGEID id = Put(inbox, "Subject: whole\r\n\r\n");  // the file is not left locked
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{id});
  inbox->Release();
}

TEST_F(Messages, TwoProcessesStoringAtOnce) {
  constexpr int kEach = 40;
  auto writer = [](char tag) {
    return [tag](int in, int out) {
      IStoreNamespace* store = OpenStore();
      IStoreFolder* inbox = nullptr;
      if (!store || store->OpenSpecialFolder(FOLDER_INBOX, 0, &inbox) != S_OK) return 1;
      Child::Write(out, 'r');
      Child::Read(in);
      for (int i = 0; i < kEach; ++i)
        if (Put(inbox, std::string("Subject: ") + tag + std::to_string(i) + "\r\n\r\n") == MESSAGEID_INVALID) return 2;
      return 0;
    };
  };
  Child one = Child::Start(writer('a'));
  Child two = Child::Start(writer('b'));
  ASSERT_EQ(Child::Read(one.fromChild), 'r');
  ASSERT_EQ(Child::Read(two.fromChild), 'r');
  Child::Write(one.toChild, 'g');
  Child::Write(two.toChild, 'g');
  EXPECT_EQ(one.Join(), 0);
  EXPECT_EQ(two.Join(), 0);
  IStoreFolder* inbox = Inbox();
  std::vector<MESSAGEID> ids = Ids(inbox);
  EXPECT_EQ(ids.size(), size_t(2 * kEach));
  EXPECT_EQ(std::set<MESSAGEID>(ids.begin(), ids.end()).size(), ids.size());
  inbox->Release();
}

// A process takes ids ahead of its needs; those it holds, stored or not, are never another's,
// neither while it runs nor after it died.
TEST_F(Messages, AnIdIsNeverGivenTwiceEvenWhenItsTakerDies) {
  IStoreFolder* inbox = Inbox();
  std::set<MESSAGEID> mine{Put(inbox, "Subject: first\r\n\r\n")};
  Child taker = Child::Start([](int in, int out) {
    IStoreNamespace* store = OpenStore();
    IStoreFolder* folder = nullptr;
    if (!store || store->OpenSpecialFolder(FOLDER_INBOX, 0, &folder) != S_OK) return 1;
    MESSAGEID taken[6] = {};
    for (int i = 0; i < 5; ++i) taken[i] = Put(folder, "Subject: theirs\r\n\r\n");
    IStream* stream = nullptr;
    if (folder->CreateStream(nullptr, 0, &stream, &taken[5]) != S_OK) return 2;  // never committed
    Child::Write(out, taken);
    Child::Read(in);  // killed here
    return 0;
  });
  MESSAGEID theirs[6] = {};
  ASSERT_TRUE(Child::Read(taker.fromChild, theirs));
  for (int i = 0; i < 20; ++i) mine.insert(Put(inbox, "Subject: mine\r\n\r\n"));
  EXPECT_EQ(taker.Kill(), -1);
  for (int i = 0; i < 20; ++i) mine.insert(Put(inbox, "Subject: mine\r\n\r\n"));
  IStoreNamespace* later = OpenStore();  // a connection of its own, as a new process has
  ASSERT_NE(later, nullptr);
  IStoreFolder* again = nullptr;
  ASSERT_EQ(later->OpenSpecialFolder(FOLDER_INBOX, 0, &again), S_OK);
  for (int i = 0; i < 20; ++i) mine.insert(Put(again, "Subject: later\r\n\r\n"));
  EXPECT_EQ(mine.size(), 61u);
  for (MESSAGEID id : theirs) EXPECT_EQ(mine.count(id), 0u) << id;
  EXPECT_EQ(std::set<MESSAGEID>(std::begin(theirs), std::end(theirs)).size(), 6u);
  EXPECT_EQ(Ids(inbox).size(), 66u);
  again->Release();
  later->Release();
  inbox->Release();
}

}  // namespace
}  // namespace zel::storetest

namespace zel::storetest {
namespace {

// A store written when each text sat in its message's row opens with its texts intact.
TEST_F(Messages, AStoreOfTheOldLayoutKeepsItsTexts) {
  IStoreFolder* inbox = Inbox();
  MESSAGEID id = Put(inbox, kMessage);
  inbox->Release();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((StoreFolderPath() + "/mailstore.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  ASSERT_EQ(sqlite3_exec(db,
                         "BEGIN IMMEDIATE;"
                         "ALTER TABLE messages ADD COLUMN text BLOB NOT NULL DEFAULT x'';"
                         "UPDATE messages SET text = (SELECT text FROM texts WHERE texts.id = messages.id);"
                         "DROP TABLE texts; COMMIT;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  IStoreNamespace* again = OpenStore();
  ASSERT_NE(again, nullptr);
  IStoreFolder* folder = nullptr;
  ASSERT_EQ(again->OpenSpecialFolder(FOLDER_INBOX, 0, &folder), S_OK);
  EXPECT_EQ(Text(folder, id), kMessage);
  folder->Release();
  again->Release();

  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_info('messages') WHERE name = 'text'", -1, &q, nullptr);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

}  // namespace
}  // namespace zel::storetest
