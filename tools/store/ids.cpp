// zel-store ids: the identity table of a folder, made by the add-in's folder object: loaded
// from the folder's ids file when it matches the folder, else built from the store; the
// file is written when the object goes, as the add-in writes it when the host closes.
#include <cstdio>
#include <stdexcept>

#include "MessageFolder.h"
#include "store.h"
#include "zel/text.h"

namespace zel::storetool {

int Ids(Session& session, const FolderInfo& info, const tool::Args& args) {
  std::string name = Utf8ToAnsi(info.name);
  CMessageFolder folder(session.store(), info.id, name.c_str(), info.type);
  if (folder.GetIdsFilename() == nullptr) throw std::runtime_error("ids: the folder has no ids file name");
  if (!folder.Initialize()) throw std::runtime_error("ids: the folder " + info.path + " does not open");
  if (args.flag("rebuild")) DeleteFileW(folder.GetIdsFilename());
  folder.InitMessageIdsTable();

  const CMsgIdsTable& table = folder.GetIdsTable();
  const char* how = folder.GetMessageCount() == 0 ? "the folder is empty"
                    : folder.IsDirty()            ? "built from the store"
                                                  : "loaded from the ids file";
  std::printf("folder:   %s (id %u, %u messages)\n", info.path.c_str(), info.id, folder.GetMessageCount());
  std::printf("ids file: %s\n", ToUtf8(folder.GetIdsFilename()).c_str());
  std::printf("table:    %u records, %s\n", table.GetSize(), how);
  for (DWORD i = 0; i < table.GetSize(); ++i)
    std::printf("%10u  %s\n", table[i].dwMessageId, table[i].szMsgId[0] ? table[i].szMsgId : "(no identity)");
  if (folder.IsDirty()) std::printf("the ids file is written as the folder closes\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace zel::storetool
