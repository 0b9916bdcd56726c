// Keeps the Qt window off the X11 taskbar and pager through _NET_WM_STATE.
#include "platform/qt/X11Taskbar.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(VC_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace vc {

#if defined(VC_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

// only_if_exists is 0, so the atom is created if absent. The call waits for the server's reply,
// which is malloc'd and freed here. A failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

bool skipTaskbar(QWidget* window) {
    // Gives false without an X11 connection, for example under Wayland, or without a window.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window)
        return false;
    xcb_connection_t* c = x11->connection();
    if (!c)
        return false;
    // winId gives the widget a native window if it has none, so the id is valid before the first
    // show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skip[2] = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return false;

    // Appending rather than replacing keeps any states already written on the window.
    if (!window->isVisible()) {
        // Qt merges what it finds here into the state it writes when it maps the window.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, skip);
    } else {
        // The request goes to the first screen's root window. The substructure masks are what let
        // the window manager receive it.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = id;
        ev.type = state;
        ev.data.data32[0] = 1; // _NET_WM_STATE_ADD
        ev.data.data32[1] = skip[0];
        ev.data.data32[2] = skip[1];
        ev.data.data32[3] = 1; // from a normal application
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }
    // xcb buffers requests; the flush sends them now, so the state takes effect without waiting
    // for other traffic.
    xcb_flush(c);
    return true;
}

#else

bool skipTaskbar(QWidget*) {
    return false;
}

#endif

} // namespace vc
