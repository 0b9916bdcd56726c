// Resource identifiers shared by the program's resource script and the window that loads them.
// Plain macros: the resource compiler reads this file too.
#pragma once

// The application icon has the lowest icon id, so Explorer shows it as the program's icon.
#define VC_RES_APP_ICON 1
#define VC_RES_LOGO_ICON 2
#define VC_RES_POINTER_ICON 3
// The window's face, a GIF kept as raw data.
#define VC_RES_WINDOW_GIF 101
