// The MIME library in one include: the string, the node tree, header fields with their
// parsed bodies, and multipart bodies.
#pragma once

#include "CharClass.h"
#include "DwAddress.h"
#include "DwAddressList.h"
#include "DwBody.h"
#include "DwDateTime.h"
#include "DwDispositionType.h"
#include "DwEntity.h"
#include "DwEnum.h"
#include "DwException.h"
#include "DwField.h"
#include "DwHeaders.h"
#include "DwMailboxList.h"
#include "DwMechanism.h"
#include "DwMediaType.h"
#include "DwMsgId.h"
#include "DwParameter.h"
#include "DwStamp.h"
#include "DwString.h"
#include "DwText.h"
#include "DwTokenizer.h"
