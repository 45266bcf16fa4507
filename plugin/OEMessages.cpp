// The selected messages (being built).
#include "OEMessages.h"

void GetSelectedMessages(CRfc822MsgArray* pList) {
  if (pList) pList->RemoveAll();
}
