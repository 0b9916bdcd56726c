// Keeping a window out of the taskbar and the pager on X11, where Qt offers no flag for it.
#pragma once

class QWidget;

namespace vc {

// Sets _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on the window. Before the window is
// mapped the property is written (the window manager reads it when mapping); afterwards the
// window manager is asked. False when not on X11 or built without xcb.
bool skipTaskbar(QWidget* window);

} // namespace vc
