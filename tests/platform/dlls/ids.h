// Resource ids shared by the test DLL's code and its resource script.
#pragma once

#define IDS_ONE 1
