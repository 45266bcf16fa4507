// The store tests' common ground: a prefix of their own with the store server installed
// where the prefix registers it, COM on the test thread, and the store opened as the
// add-in opens it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store_testing.h"
#include "testing.h"
#include "win/msoeapi.h"
#include "win/objbase.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::storetest {

using zel::testing::Child;

class StoreTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    InstallServer(prefix_);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    store_ = OpenStore();
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    if (store_) store_->Release();
    CoUninitialize();
    CoFreeUnusedLibraries();
    PrefixTest::TearDown();
  }

  static void InstallServer(const std::string& prefix) {
    std::filesystem::path folder = prefix + "/drive_c/Program Files/Outlook Express";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZEL_STORE_DLL, folder / "ZelStore.dll");
  }

  // A namespace of the prefix's store, initialised; null on failure.
  static IStoreNamespace* OpenStore() {
    IStoreNamespace* store = nullptr;
    if (FAILED(CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                                reinterpret_cast<void**>(&store))))
      return nullptr;
    if (FAILED(store->Initialize(nullptr, 0))) {
      store->Release();
      return nullptr;
    }
    return store;
  }

  IStoreFolder* Open(STOREFOLDERID id) {
    IStoreFolder* folder = nullptr;
    EXPECT_EQ(store_->OpenFolder(id, 0, &folder), S_OK);
    return folder;
  }
  IStoreFolder* Inbox() {
    IStoreFolder* folder = nullptr;
    EXPECT_EQ(store_->OpenSpecialFolder(FOLDER_INBOX, 0, &folder), S_OK);
    return folder;
  }

  // Stores a message as a delivering program does; answers its id.
  static MESSAGEID Put(IStoreFolder* folder, const std::string& text, DWORD state = MSG_UNREAD | MSG_RECEIVED) {
    IStream* stream = nullptr;
    MESSAGEID id = MESSAGEID_INVALID;
    EXPECT_EQ(folder->CreateStream(nullptr, 0, &stream, &id), S_OK);
    if (!stream) return MESSAGEID_INVALID;
    EXPECT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
    EXPECT_EQ(folder->CommitStream(nullptr, 0, state, stream, id, nullptr), S_OK);
    stream->Release();
    return id;
  }

  static std::string Text(IStoreFolder* folder, MESSAGEID id) { return zel::testing::MessageText(folder, id); }


  static FOLDERPROPS Props(IStoreFolder* folder) {
    FOLDERPROPS props{};
    props.cbSize = sizeof props;
    EXPECT_EQ(folder->GetFolderProps(0, &props), S_OK);
    return props;
  }

  // The message ids of a folder, in the store's order.
  static std::vector<MESSAGEID> Ids(IStoreFolder* folder) { return zel::testing::FolderIds(folder); }


  // The host path of the store's folder.
  std::string StoreFolderPath() {
    char directory[MAX_PATH * 3] = {};
    EXPECT_EQ(store_->GetDirectory(directory, sizeof directory), S_OK);
    return *zel::prefix::ToHost(zel::ToUtf16(directory));
  }

  IStoreNamespace* store_ = nullptr;
};

}  // namespace zel::storetest
