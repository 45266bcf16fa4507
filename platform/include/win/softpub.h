// softpub: the identifiers of the trust provider's actions, for WinVerifyTrust.
#pragma once

#include "wintrust.h"  // WINTRUST_ACTION_GENERIC_VERIFY_V2 is declared there
