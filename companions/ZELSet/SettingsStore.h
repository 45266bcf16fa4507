// The settings tree of the product on disk: one SQLite file in the machine-wide
// application data of the prefix, shared by the settings library in every process and by
// zel-settings. Each change is one transaction, so a crash never leaves half a change.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"

struct sqlite3;
namespace zel::sqlite {
class StatementCache;
}

namespace zel::zelset {

// The user the settings tree names in "Current_User_SID" when it is created.
inline constexpr char16_t kDefaultUserSid[] = u"S-1-5-21-3623811015-3361044348-30300820-1013";

struct ValueInfo {
  std::u16string name;
  DWORD type = 0;
};

class Store {
 public:
  static constexpr int64_t kRoot = 1;

  // Opens the store at its place in the prefix (created with its root and the current
  // user's SID when missing); null with a Win32 error number in *error on failure.
  static std::shared_ptr<Store> Open(DWORD* error);
  // The same for a given host path (tests).
  static std::shared_ptr<Store> OpenFile(const std::string& hostPath, DWORD* error);
  // Host path of the store file of the current prefix.
  static std::string DefaultPath();

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every operation answers with a Win32 error number, 0 on success.
  DWORD OpenChild(int64_t node, std::u16string_view name, int64_t* child);
  DWORD ChildAt(int64_t node, DWORD index, std::u16string* name);
  DWORD ValueAt(int64_t node, DWORD index, ValueInfo* info);
  DWORD Get(int64_t node, std::u16string_view name, std::vector<BYTE>* data, DWORD* type);
  DWORD Set(int64_t node, std::u16string_view name, std::span<const BYTE> data, DWORD type);
  DWORD Delete(int64_t node, std::u16string_view name);

 private:
  explicit Store(sqlite3* db);
  DWORD CreateSchema();

  sqlite3* db_;
  std::unique_ptr<sqlite::StatementCache> statements_;  // finalized before db_ closes
  // One connection serves every thread of the process; a transaction must not interleave.
  std::mutex mutex_;
};

}  // namespace zel::zelset
