// CZelSettings over the real settings library: Init and its logged failures, every
// getter's default and the rule that replaces it, and friends in lower case.
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "ZelLog.h"
#include "ZelSettings.h"
#include "services_fixture.h"
#include "win/shlobj.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

// SetUp installs the settings library in this folder, and Store loads it from here.
const std::u16string kInstalled = u"C:\\Program Files\\Corvane\\ZEL";

// The line field of a record: the number right-aligned in five places.
std::string LineField(int line) {
  char field[16];
  std::snprintf(field, sizeof field, ":%5d]", line);
  return field;
}

class SettingsTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Every test starts with the library in place; the test for its absence deletes it.
    Install("ZELSet.dll", kInstalled);
  }

  // Runs statements on the settings store directly (the tree as another writer left it).
  void Sql(const std::string& sql) {
    // The library creates the store on first use.
    CZelSettings settings;
    // Init runs first so that sqlite3_open below finds the library's store with its tables, rather
    // than creating an empty database file.
    settings.Init();
    WCHAR folder[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder), S_OK);
    sqlite3* db = nullptr;
    // The store sits in the common application data folder, which is mapped to a host path of the
    // prefix.
    ASSERT_EQ(sqlite3_open(HostPath(std::u16string(folder) + u"\\Corvane\\ZEL\\Settings.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // On failure, sqlite's error text is shown. A null error pointer is passed to sqlite3_free
    // unchanged, which sqlite accepts.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // Stores a value through the library's own interface.
  void Store(bool user, const std::u16string& name, const void* data, DWORD size, DWORD type) {
    // Each call loads the library, writes one value and closes its nodes before returning, so
    // CZelSettings reads a finished write.
    HMODULE module = LoadLibraryW((kInstalled + u"\\ZELSet.dll").c_str());
    ASSERT_NE(module, nullptr);
    auto getSettings = reinterpret_cast<LPGETZELSETTINGFUNC>(GetProcAddress(module, "GETSETTINGS"));
    ISettingsNode* root = nullptr;
    ASSERT_EQ(getSettings(&root), 0u);
    ISettingsNode* node = root;
    // User values live under a child node named by the current user's SID, which is read from the
    // root as wide text.
    if (user) {
      WCHAR sid[128] = {};
      DWORD size = sizeof sid;
      ASSERT_EQ(root->GetValue(u"Current_User_SID", sid, &size), 0u);
      ASSERT_EQ(root->OpenNode(sid, &node), 0u);
    }
    EXPECT_EQ(node->SetValue(name.c_str(), data, size, type), 0u);
    // The user node is closed only when one was opened, and the root is closed after it.
    if (node != root) node->Close();
    root->Close();
    FreeLibrary(module);
  }
  // Numbers are stored as 4 bytes, so 0x100 keeps its nonzero upper byte.
  void StoreNumber(const std::u16string& name, DWORD value) { Store(true, name, &value, 4, ZELSET_TYPE_NUMBER); }
  void StoreBytes(const std::u16string& name, std::string bytes) {
    Store(true, name, bytes.data(), static_cast<DWORD>(bytes.size()), ZELSET_TYPE_BINARY);
  }
  void StoreRootText(const std::u16string& name, const std::u16string& text) {
    // The size is in bytes and includes the terminator, so "ab" is stored as 6 bytes.
    Store(false, name, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2), ZELSET_TYPE_WIDE_TEXT);
  }
};

TEST_F(SettingsTest, InitHoldsTheTreeAndUserValuesAreRead) {
  CZelSettings settings;
  ASSERT_TRUE(settings.Init());
  StoreNumber(u"OEPluginEnabled", 0);
  // value starts at 7, so reading back 0 shows that the call wrote it.
  DWORD value = 7, size = 4;
  EXPECT_EQ(settings.GetUserValue(u"OEPluginEnabled", &value, &size), 0u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(settings.GetUserValue(u"NotThere", &value, &size), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A null name or a null buffer yields 1, not a Windows error code.
  EXPECT_EQ(settings.GetUserValue(nullptr, &value, &size), 1u);
  EXPECT_EQ(settings.GetUserValue(u"OEPluginEnabled", nullptr, &size), 1u);
  // A second Init starts over and holds the tree again.
  EXPECT_TRUE(settings.Init());
}

TEST_F(SettingsTest, SwitchesKeepTheirDefaultUnlessTheRuleReplacesIt) {
  struct Getter {
    const char16_t* name;
    BOOL (CZelSettings::*get)();
    BOOL byDefault;
    bool oneByteCounts;  // the folder switch takes a value of one byte, the report switches do not
  } getters[] = {
      {u"UserAutoReportHamBody", &CZelSettings::IsAutoReportHamBody, FALSE, false},
      {u"UserAutoReportHamHeaders", &CZelSettings::IsAutoReportHamHeaders, TRUE, false},
      {u"UserAutoReportSpam", &CZelSettings::IsAutoReportSpam, TRUE, false},
      {u"UserSpamLocation", &CZelSettings::UseJunkwardenFolder, TRUE, true},
  };
  for (const auto& g : getters) {
    SCOPED_TRACE(zel::ToUtf8(g.name));
    CZelSettings settings;
    ASSERT_TRUE(settings.Init());
    // The getter is called through the member pointer, first with nothing stored, so it must
    // return its default.
    EXPECT_EQ((settings.*g.get)(), g.byDefault);  // not stored
    StoreNumber(g.name, 0);
    EXPECT_FALSE((settings.*g.get)());
    // 0x100 has a zero low byte but a nonzero value, and it reads as on, so the getter tests the
    // whole 4-byte number.
    StoreNumber(g.name, 0x100);
    EXPECT_TRUE((settings.*g.get)());
    // A single byte holding the opposite of the default changes only the folder switch; the report
    // switches keep their default.
    const std::string oneOpposite(1, g.byDefault ? '\0' : '\1');
    StoreBytes(g.name, oneOpposite);
    EXPECT_EQ((settings.*g.get)(), g.oneByteCounts ? !g.byDefault : g.byDefault);
    // Two zero bytes read as off for all four switches.
    StoreBytes(g.name, std::string("\0\0", 2));
    EXPECT_FALSE((settings.*g.get)());
    StoreBytes(g.name, std::string(8, '\1'));  // too long for a number: the default
    EXPECT_EQ((settings.*g.get)(), g.byDefault);
  }
}

TEST_F(SettingsTest, SpamTag) {
  CZelSettings settings;
  // Before Init, the getter already returns the default tag.
  EXPECT_STREQ(settings.GetUserSpamTag(), "[SPAM]");  // not initialised
  ASSERT_TRUE(settings.Init());
  EXPECT_STREQ(settings.GetUserSpamTag(), "[SPAM]");  // not stored
  struct Case {
    std::string stored;
    std::string expected;
  } cases[] = {
      {std::string("[JUNK]\0", 7), "[JUNK]"},
      {std::string("[JUNK]"), "[JUNK]"},                            // stored without terminator
      {std::string(127, 't') + '\0', std::string(127, 't')},        // taken whole
      {std::string(128, 'u'), std::string(127, 'u')},               // fills the buffer: terminated within it
      {std::string(129, 'v'), "[SPAM]"},                            // does not fit
      {std::string("\xe9pam\0", 5), "\xe9pam"},                     // 8-bit text as stored
  };
  for (const auto& c : cases) {
    // Every case overwrites the same value, so each read sees only that case's bytes.
    StoreBytes(u"UserSpamTag", c.stored);
    // The stored size is printed on failure to tell the cases apart.
    EXPECT_EQ(std::string(settings.GetUserSpamTag()), c.expected) << c.stored.size();
  }
  // An empty value (size 0) keeps the default.
  StoreBytes(u"UserSpamTag", "");
  EXPECT_STREQ(settings.GetUserSpamTag(), "[SPAM]");
}

TEST_F(SettingsTest, ReportAddressesTakeEachStoredPartSeparately) {
  CZelSettings settings;
  ASSERT_TRUE(settings.Init());
  std::u16string host, path;
  // TRUE asks for the spam report address and FALSE for the not-spam one; with nothing stored,
  // both give the built-in host and path.
  settings.GetSpamReportAddress(TRUE, host, path);
  EXPECT_EQ(host, u"reports.junkwarden.example");
  EXPECT_EQ(path, u"/submit/zel50.asp");

  // Host and path are replaced separately. Storing only the spam host leaves the spam path at its
  // default and the not-spam host unchanged.
  StoreRootText(u"GlobalSpamReportHost", u"http://127.0.0.1:8089");
  settings.GetSpamReportAddress(TRUE, host, path);
  EXPECT_EQ(host, u"http://127.0.0.1:8089");
  EXPECT_EQ(path, u"/submit/zel50.asp");
  settings.GetSpamReportAddress(FALSE, host, path);
  EXPECT_EQ(host, u"reports.junkwarden.example");

  StoreRootText(u"GlobalNotSpamReportUri", u"/submit/ham.asp");
  settings.GetSpamReportAddress(FALSE, host, path);
  EXPECT_EQ(host, u"reports.junkwarden.example");
  EXPECT_EQ(path, u"/submit/ham.asp");

  // The deployment names the default server in the product key.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string deployed = u"reports.example.net";
  RegSetValueExW(key, u"ReportHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(deployed.c_str()),
                 static_cast<DWORD>((deployed.size() + 1) * 2));
  RegCloseKey(key);
  // With no stored not-spam host, the deployment's registry value now replaces the built-in host.
  settings.GetSpamReportAddress(FALSE, host, path);
  EXPECT_EQ(host, deployed);

  // A host that fills the 1024-byte buffer without terminator keeps 511 characters.
  StoreRootText(u"GlobalSpamReportHost", std::u16string(600, u'h'));  // does not fit: default
  settings.GetSpamReportAddress(TRUE, host, path);
  // A value too long for the buffer counts as not stored, so the deployed host, not the built-in
  // one, is what comes back.
  EXPECT_EQ(host, deployed);
  std::u16string full(512, u'h');
  // 512 characters at 2 bytes each fill exactly 1024 bytes with no terminator; the getter ends the
  // text inside the buffer, keeping 511 characters.
  Store(false, u"GlobalSpamReportHost", full.data(), 1024, ZELSET_TYPE_WIDE_TEXT);
  settings.GetSpamReportAddress(TRUE, host, path);
  EXPECT_EQ(host, std::u16string(511, u'h'));
}

TEST_F(SettingsTest, FriendsAreAddedInLowerCase) {
  {
    CZelSettings settings;
    ASSERT_TRUE(settings.Init());
    settings.AddFriend(u"Bob.Smith@Example.COM");
    settings.AddFriend(u"\u00c9mile@EXAMPLE.org");  // only A to Z change
    settings.AddFriend(u"bob.smith@example.com");   // the same friend again
  }
  // The settings object was destroyed when its block ended, before the tool reads the store.
  auto friends = RunProgram(BinPath("zel-settings"), {"friends"});
  // The duplicate was added only once, and the accented name keeps its capital letter while its
  // ASCII domain is lowered.
  EXPECT_EQ(friends.out, "bob.smith@example.com\n\xc3\x89mile@example.org\n");
  auto list = RunProgram(BinPath("zel-settings"), {"list"});
  // Each friend is listed as a node of its own that holds a number named Type set to 0.
  EXPECT_NE(list.out.find("    [bob.smith@example.com]\n      Type = 0 (number)\n"), std::string::npos) << list.out;
}

TEST_F(SettingsTest, WithoutTheLibraryEveryGetterGivesItsDefault) {
  // With the library file removed, Init's load fails and the error code appears in the record.
  std::filesystem::remove(HostPath(kInstalled + u"\\ZELSet.dll"));
  log_ = CreateDetailedLog();
  // The detailed logger writes every field of every record, and gpCvLog routes the product's
  // logging to it.
  gpCvLog = log_;
  CZelSettings settings;
  EXPECT_FALSE(settings.Init());
  EXPECT_STREQ(settings.GetUserSpamTag(), "[SPAM]");
  EXPECT_FALSE(settings.IsAutoReportHamBody());
  EXPECT_TRUE(settings.IsAutoReportHamHeaders());
  EXPECT_TRUE(settings.IsAutoReportSpam());
  EXPECT_TRUE(settings.UseJunkwardenFolder());
  // Host and path start as "untouched" to show that, without the library, the call leaves them as
  // they were.
  std::u16string host = u"untouched", path = u"untouched";
  settings.GetSpamReportAddress(TRUE, host, path);
  EXPECT_EQ(host, u"untouched");
  EXPECT_EQ(path, u"untouched");
  DWORD value = 0, size = 4;
  EXPECT_EQ(settings.GetUserValue(u"OEPluginEnabled", &value, &size), 1u);
  settings.AddFriend(u"x@example.com");
  // Exactly one record: only Init logs the failed load; the getters and AddFriend after it add
  // none.
  EXPECT_EQ(RecordsWith("Load Settings dll failed, err=126").size(), 1u);
}

// Each step of Init that fails is logged with its text and line, and leaves the nodes
// obtained before it held.
TEST_F(SettingsTest, InitFailuresAreLoggedWhereTheyHappen) {
  log_ = CreateDetailedLog();
  gpCvLog = log_;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* record;
    int line;
  } cases[] = {
      {"library without the export", [&] { Install("lumoplf.dll", kInstalled, "ZELSet.dll"); },
       "Get LPGETZELSETTINGFUNC ProcAddress failed, err=127", 72},
      {"store that cannot be opened",
       [&] {
         // Reinstalls the real library over the one the first case put in its place, because the
         // cases run in order on one prefix.
         Install("ZELSet.dll", kInstalled);
         WCHAR folder[MAX_PATH];
         SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder);
         // A directory in the store file's place makes the store impossible to open.
         std::filesystem::create_directories(HostPath(std::u16string(folder) + u"\\Corvane\\ZEL\\Settings.db"));
       },
       "Get ZEL Settings Root interface Pointer failed!", 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one prefix and one logger, so each looks for a record text of its own.
    c.arrange();
    CZelSettings settings;
    EXPECT_FALSE(settings.Init());
    auto found = RecordsWith(c.record);
    ASSERT_EQ(found.size(), 1u);
    // The record names its source right-aligned in a fixed width, followed by the line field
    // expected for this step of Init.
    EXPECT_NE(found[0].find("[         ZelSettings" + LineField(c.line)), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("CZelSettings::Init()]"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("(Error)"), std::string::npos) << found[0];
  }
}

TEST_F(SettingsTest, InitFailuresInsideTheTreeAreLogged) {
  log_ = CreateDetailedLog();
  gpCvLog = log_;
  struct Case {
    const char* sql;
    const char* record;
    int line;
  } cases[] = {
      {"DELETE FROM node_values WHERE name = 'Current_User_SID'", "Get Current user SID failed! err=", 89},
      // A SID that no node may be named by.
      {"INSERT OR REPLACE INTO node_values VALUES(1, 'Current_User_SID', 2, X'0100')",
       "Get ZEL Current User Settings interface Pointer failed!", 96},
      {"INSERT OR REPLACE INTO node_values VALUES(1, 'Current_User_SID', 2, X'53002d0031000000');"
       "CREATE TRIGGER no_friends BEFORE INSERT ON nodes WHEN NEW.name = 'UserFriends' "
       "BEGIN SELECT RAISE(ABORT, 'no friends'); END;",
       "Get User Friends Settings interface Pointer failed!", 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // Each statement edits the store as the earlier cases left it. The third case writes a SID
    // again after the second replaced it with one that names no node.
    Sql(c.sql);
    CZelSettings settings;
    EXPECT_FALSE(settings.Init());
    // Getters of the nodes held still work; the spam tag needs the whole tree.
    EXPECT_STREQ(settings.GetUserSpamTag(), "[SPAM]");
    auto found = RecordsWith(c.record);
    ASSERT_FALSE(found.empty());
    // The last match is used, which is the record from this case's Init.
    EXPECT_NE(found.back().find(LineField(c.line)), std::string::npos) << found.back();
  }
}

}  // namespace
}  // namespace zel::testing
