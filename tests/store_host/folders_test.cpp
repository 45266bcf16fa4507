// The store's folder tree: the special folders of a new store, folders made, renamed and
// deleted, and the names the store refuses.
#include <filesystem>

#include "store_fixture.h"

namespace zel::storetest {
namespace {

struct Listed {
  STOREFOLDERID id;
  std::string name;
  LONG type;
};

std::vector<Listed> SubFolders(IStoreNamespace* store, STOREFOLDERID parent) {
  std::vector<Listed> out;
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  HRESULT hr = store->GetFirstSubFolder(parent, &props, &walk);
  while (hr == S_OK) {
    out.push_back({props.dwFolderId, props.szName, props.sfType});
    hr = store->GetNextSubFolder(walk, &props);
  }
  EXPECT_EQ(hr, S_FALSE);
  if (walk) {
    EXPECT_EQ(store->GetSubFolderClose(walk), S_OK);
  }
  return out;
}

using Folders = StoreTest;

TEST_F(Folders, ANewStoreHasTheSpecialFoldersBelowTheRoot) {
  auto root = SubFolders(store_, FOLDERID_ROOT);
  ASSERT_EQ(root.size(), 5u);
  const char* names[] = {"Inbox", "Outbox", "Sent Items", "Deleted Items", "Drafts"};
  for (LONG type = 0; type < 5; ++type) {
    EXPECT_EQ(root[type].name, names[type]);
    EXPECT_EQ(root[type].type, type);
    IStoreFolder* folder = nullptr;
    ASSERT_EQ(store_->OpenSpecialFolder(type, 0, &folder), S_OK);
    EXPECT_EQ(Props(folder).dwFolderId, root[type].id);
    folder->Release();
  }
  // The root is id 0; it has properties but is no folder of messages.
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  ASSERT_EQ(store_->GetFolderProps(FOLDERID_ROOT, 0, &props), S_OK);
  EXPECT_EQ(props.cSubFolders, 5);
  IStoreFolder* folder = reinterpret_cast<IStoreFolder*>(1);
  EXPECT_EQ(store_->OpenFolder(FOLDERID_ROOT, 0, &folder), E_INVALIDARG);
  EXPECT_EQ(folder, nullptr);
  // An empty folder's walk ends at once, without a handle.
  HENUMSTORE walk = reinterpret_cast<HENUMSTORE>(1);
  EXPECT_EQ(store_->GetFirstSubFolder(root[0].id, &props, &walk), S_FALSE);
  EXPECT_EQ(walk, nullptr);

  // The store is one SQLite file in WAL mode in the identity's folder; a second open finds
  // the same folders, not a second set.
  std::string folderPath = StoreFolderPath();
  EXPECT_NE(folderPath.find("/Identities/{3F2A5C71-9B04-4E6D-A1C8-5D07E29B6F14}/Microsoft/Outlook Express"),
            std::string::npos)
      << folderPath;
  EXPECT_TRUE(std::filesystem::exists(folderPath + "/mailstore.db-wal"));
  IStoreNamespace* again = OpenStore();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SubFolders(again, FOLDERID_ROOT).size(), 5u);
  again->Release();
}

TEST_F(Folders, MadeRenamedAndDeletedWithTheirMessages) {
  IStoreFolder* inbox = Inbox();
  STOREFOLDERID inboxId = Props(inbox).dwFolderId;
  STOREFOLDERID spam = FOLDERID_INVALID, below = FOLDERID_INVALID;
  ASSERT_EQ(store_->CreateFolder(inboxId, "Junkwarden", 0, &spam), S_OK);
  ASSERT_EQ(store_->CreateFolder(spam, "Old", 0, &below), S_OK);
  STOREFOLDERID same = FOLDERID_INVALID;
  EXPECT_EQ(store_->CreateFolder(inboxId, "JUNKWARDEN", 0, &same), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  // One name may stand in two places of the tree.
  ASSERT_EQ(store_->CreateFolder(FOLDERID_ROOT, "Junkwarden", 0, &same), S_OK);
  EXPECT_NE(same, spam);
  auto children = SubFolders(store_, inboxId);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].name, "Junkwarden");
  EXPECT_EQ(children[0].type, FOLDER_NOTSPECIAL);

  EXPECT_EQ(store_->RenameFolder(spam, 0, "Spam"), S_OK);
  EXPECT_EQ(SubFolders(store_, inboxId)[0].name, "Spam");
  EXPECT_EQ(store_->RenameFolder(inboxId, 0, "Post"), E_ACCESSDENIED);
  EXPECT_EQ(store_->DeleteFolder(inboxId, 0), E_ACCESSDENIED);

  IStoreFolder* old = Open(below);
  MESSAGEID kept = Put(old, "Subject: old\r\n\r\nold\r\n");
  EXPECT_EQ(store_->DeleteFolder(spam, 0), S_OK);
  EXPECT_TRUE(SubFolders(store_, inboxId).empty());
  EXPECT_EQ(Text(old, kept), "<none>");
  IStoreFolder* gone = nullptr;
  EXPECT_EQ(store_->OpenFolder(below, 0, &gone), E_INVALIDARG);
  old->Release();
  inbox->Release();
}

TEST_F(Folders, BadNamesAndParentsChangeNothing) {
  STOREFOLDERID id = FOLDERID_INVALID;
  const std::string tooLong(256, 'x');
  for (const char* bad : {"", "a/b", "a\\b", "tab\there", tooLong.c_str()})
    EXPECT_EQ(store_->CreateFolder(FOLDERID_ROOT, bad, 0, &id), E_INVALIDARG) << bad;
  EXPECT_EQ(store_->CreateFolder(FOLDERID_ROOT, nullptr, 0, &id), E_INVALIDARG);
  EXPECT_EQ(store_->CreateFolder(4242, "orphan", 0, &id), E_INVALIDARG);
  EXPECT_EQ(store_->CreateFolder(FOLDERID_ROOT, std::string(255, 'y').c_str(), 0, &id), S_OK);
  EXPECT_EQ(SubFolders(store_, FOLDERID_ROOT).size(), 6u);
  // Properties are filled only into a structure of the right size.
  FOLDERPROPS props{};
  props.cbSize = 100;
  EXPECT_EQ(store_->GetFolderProps(id, 0, &props), E_INVALIDARG);
}

}  // namespace
}  // namespace zel::storetest
