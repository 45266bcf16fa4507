// zel-store ids: the identity table of a folder, made by the add-in's folder object.
#include <stdexcept>

#include "store.h"

namespace zel::storetool {

int Ids(Session&, const FolderInfo&, const tool::Args&) {
  throw std::runtime_error("ids: not available in this build");
}

}  // namespace zel::storetool
