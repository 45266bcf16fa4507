// A rebuild of a table of more than 20 messages shows the progress window while it reads
// them, as a host with the product's libraries shows it.
#include <gtest/gtest.h>

#include <string>

#include "MessageFolder.h"
#include "ProgressWnd.h"
#include "fake_store.h"
#include "services_fixture.h"

namespace {

class FolderProgressTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    Install("zelres.dll", u"C:\\Program Files\\Corvane\\ZEL");
    Install("lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik");
  }
};

TEST_F(FolderProgressTest, ShownAbove20Messages) {
  for (DWORD count : {20u, 21u}) {
    SCOPED_TRACE(count);
    zel::testing::FakeNamespace store;
    store.folders.push_back({"Inbox", {}});
    for (DWORD id = 1; id <= count; ++id)
      store.folders[0].messages[id] = "Message-ID: <" + std::to_string(id) + "@x>\r\n\r\n";
    int shown = 0;
    store.folders[0].onOpen = [&] { shown += FindWindowW(PRGS_WND_CLASS, NULL) != NULL; };
    CMessageFolder folder(&store, 1, "Inbox", 0);
    folder.SetDeleteIdsFile(TRUE);
    ASSERT_TRUE(folder.Initialize());
    folder.InitMessageIdsTable();
    EXPECT_EQ(shown, count > 20 ? (int)count : 0);
    EXPECT_EQ(folder.FindMessageId(std::to_string(count).c_str()), count);
  }
}

}  // namespace
