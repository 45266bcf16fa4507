// ISettingsNode on the settings store: a node is the store and the node's row id. Nodes
// are handed out with new and end with Close, the library's contract with its callers.
#include "SettingsNode.h"

#include <cstring>
#include <memory>
#include <string>

#include "SettingsStore.h"

namespace zel::zelset {
namespace {

// A null name becomes empty, which the store's name check refuses with ERROR_INVALID_PARAMETER.
std::u16string_view NameOf(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// Copies a name into a caller's buffer of *pcch characters; *pcch becomes its length.
DWORD CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD pcch) {
  if (!pcch) return ERROR_INVALID_PARAMETER;
  const DWORD capacity = *pcch;
  *pcch = static_cast<DWORD>(name.size());
  // The capacity must include the terminator: for "Mail" a count of 5 succeeds, while 4 answers
  // ERROR_MORE_DATA with *pcch left at 4, so the caller retries with one more; a null buffer
  // answers the same.
  if (!buffer || capacity <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return ERROR_SUCCESS;
}

// Holding the store shared keeps the connection open until the last node closes; id_ is the node's
// row in the nodes table.
class SettingsNode final : public ISettingsNode {
 public:
  SettingsNode(std::shared_ptr<Store> store, int64_t id) : store_(std::move(store)), id_(id) {}

  DWORD WINAPI OpenNode(LPCWSTR pszName, ISettingsNode** ppNode) override {
    if (!ppNode) return ERROR_INVALID_PARAMETER;
    *ppNode = nullptr;
    int64_t child = 0;
    // The store creates a missing child, so opening a new name succeeds like opening an existing
    // one; on any error *ppNode stays null.
    if (DWORD e = store_->OpenChild(id_, NameOf(pszName), &child)) return e;
    *ppNode = new SettingsNode(store_, child);
    return ERROR_SUCCESS;
  }

  DWORD WINAPI EnumNode(DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName) override {
    std::u16string name;
    if (DWORD e = store_->ChildAt(id_, dwIndex, &name)) return e;
    return CopyName(name, pszName, pcchName);
  }

  DWORD WINAPI EnumValue(DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName, LPDWORD pdwType) override {
    ValueInfo info;
    if (DWORD e = store_->ValueAt(id_, dwIndex, &info)) return e;
    // The type is written before the name is copied, so a caller whose buffer is too small still
    // learns it.
    if (pdwType) *pdwType = info.type;
    return CopyName(info.name, pszName, pcchName);
  }

  DWORD WINAPI GetValue(LPCWSTR pszName, LPVOID pData, LPDWORD pcbData) override {
    if (!pcbData) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> data;
    if (DWORD e = store_->Get(id_, NameOf(pszName), &data, nullptr)) return e;
    const DWORD capacity = *pcbData;
    *pcbData = static_cast<DWORD>(data.size());
    // Unlike the name copies, a null buffer is a size query that succeeds; a short buffer answers
    // ERROR_MORE_DATA with the needed size in *pcbData.
    if (!pData) return ERROR_SUCCESS;
    if (capacity < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(pData, data.data(), data.size());
    return ERROR_SUCCESS;
  }

  DWORD WINAPI SetValue(LPCWSTR pszName, LPCVOID pData, DWORD cbData, DWORD dwType) override {
    // A null pointer is allowed only with zero bytes, which stores an empty value; a number must
    // be exactly sizeof(DWORD) bytes.
    if (!pData && cbData) return ERROR_INVALID_PARAMETER;
    if (dwType > ZELSET_TYPE_TEXT) return ERROR_INVALID_PARAMETER;
    if (dwType == ZELSET_TYPE_NUMBER && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    std::span<const BYTE> bytes(static_cast<const BYTE*>(pData), cbData);
    return store_->Set(id_, NameOf(pszName), bytes, dwType);
  }

  DWORD WINAPI DeleteValue(LPCWSTR pszName) override { return store_->Delete(id_, NameOf(pszName)); }

  void WINAPI Close() override { delete this; }

 private:
  // The destructor is private so that nodes end only through Close and cannot live on the stack.
  ~SettingsNode() = default;

  std::shared_ptr<Store> store_;
  int64_t id_;
};

}  // namespace

DWORD OpenRoot(ISettingsNode** ppRoot) {
  if (!ppRoot) return ERROR_INVALID_PARAMETER;
  *ppRoot = nullptr;
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<Store> store = Store::Open(&error);
  if (!store) return error;
  *ppRoot = new SettingsNode(std::move(store), Store::kRoot);
  return ERROR_SUCCESS;
}

}  // namespace zel::zelset
