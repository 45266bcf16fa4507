// The records a folder writes when the store refuses it.
#include <gtest/gtest.h>

#include "MessageFolder.h"
#include "ZelLog.h"
#include "fake_store.h"
#include "services_fixture.h"

namespace {

class FolderLogTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setConfig(true, u"Severity", 1);  // warnings are below the default level
    // The folder writes its records through this global log.
    gpCvLog = CreateDetailedLog();
  }
};

TEST_F(FolderLogTest, RefusalsAreLoggedWithTheFolderName) {
  zel::testing::FakeNamespace store;
  store.folders.push_back({"Inbox", {}});
  {
    // Id 1 is the fake's folders[0], which holds no messages.
    CMessageFolder folder(&store, 1, "Inbox", 0);
    folder.SetDeleteIdsFile(TRUE);
    ASSERT_TRUE(folder.Initialize());
    // The fake answers OpenMessage for a missing id with E_INVALIDARG, which is the 0x80070057 the
    // first record carries.
    EXPECT_FALSE(folder.AddMessageId(99));
    // The fake has no window 0x10 registered, so removing it fails, and the second record reports
    // that.
    EXPECT_FALSE(folder.RegisterNotificationWindow((HWND)0x10, FALSE));
    LPCSTR unknown[] = {"nobody"};
    EXPECT_FALSE(folder.DeleteMessages(unknown, 1));
  }
  struct Expected {
    const char* severity;
    const char* function;
    const char* text;
  } expected[] = {
      {"Warning", "CMessageFolder::GetZelMsgId", "OpenMessage failed for MessageId = 99, err=0x80070057"},
      {"Error", "CMessageFolder::RegisterNotificationWind"  /* cut to the field */, "Unregister Inbox folder notification window failed!"},
      {"Error", "CMessageFolder::DeleteMessages", "CMessageFolder Inbox DeleteMessages failed, error :"},
  };
  // Read after the folder's scope has ended. Exactly three records also shows that destroying the
  // folder writes none.
  auto records = this->records(0);
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(records[i]);
    EXPECT_NE(records[i].find(std::string("(") + expected[i].severity + ")$"), std::string::npos);
    EXPECT_NE(records[i].find("MessageFolder:"), std::string::npos);
    EXPECT_NE(records[i].find(std::string(expected[i].function) + "()]$ "), std::string::npos);
    // Texts are checked as prefixes after the function's "]$ ", so the third record may go on past
    // "error :".
    EXPECT_NE(records[i].find(std::string("]$ ") + expected[i].text), std::string::npos);
  }
}

}  // namespace
