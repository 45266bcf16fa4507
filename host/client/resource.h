// The mail client's resources: its toolbar pictures, a strip of nine per icon size, in a
// default and a hot form; magenta is transparent.
#define IDB_TOOLBAR_16X16 101
#define IDB_TOOLBAR_16X16_HOT 102
#define IDB_TOOLBAR_22X20 103
#define IDB_TOOLBAR_22X20_HOT 104
#define IDB_TOOLBAR_24X24 105
#define IDB_TOOLBAR_24X24_HOT 106
#define IDB_TOOLBAR_16X24 107
#define IDB_TOOLBAR_16X24_HOT 108
