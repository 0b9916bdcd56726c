#!/usr/bin/python3
"""A screen reader's view of a running vctool, through AT-SPI (pyatspi).

Usage:
  a11y_client.py PID tree LANG OUT    prints the window's tree to OUT and checks it against what
                                      a reader must meet in LANG (en, fr; en-running once the
                                      service runs)
  a11y_client.py PID press NAME       presses the button NAME through its Press action and waits
                                      for the status line's name to become "Running"
  a11y_client.py PID press-only NAME  presses the button NAME and returns
  a11y_client.py PID absent SECONDS   checks that the process shows nothing to readers for that
                                      long (while accessibility is switched off)
  a11y_client.py PID box-states SECS  prints "listening", then hears how the push buttons'
                                      sensitivity changes while a message box comes and goes:
                                      each must be told once as the box opens (insensitive) and
                                      once as it closes (the close mark sensitive again)

Exit status 0 when every check held, 1 with the reason on standard error otherwise. Every wait
has a time limit. Run it with Debian's /usr/bin/python3, where pyatspi lives.
"""

import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

WINDOW_TEXT = "Korrimat Status Tool"

# What a reader meets, in reading order: role, name, description, available. A name of None is
# not checked (the status line is English until the first poll, then translated).
STOPPED = [
    ("label", "Parlavo Voice Chat Server Tool", "", True),
    ("label", "Service Status", "", True),
    ("label", "Stopped", "", True),
    ("push button", "Start", "Start Service", True),
    ("push button", "Stop", "Stop Service", False),
    ("push button", "Restart", "Restart Service", False),
    ("push button", "Close", "", True),
]
EXPECTED = {
    "en": STOPPED,
    "en-running": [
        STOPPED[0],
        STOPPED[1],
        ("label", "Running", "", True),
        ("push button", "Start", "Start Service", False),
        ("push button", "Stop", "Stop Service", True),
        ("push button", "Restart", "Restart Service", True),
        STOPPED[6],
    ],
    "fr": [
        ("label", "Parlavo Serveur de chat vocal \u2013 outil", "", True),
        ("label", "Service : \u00e9tat", "", True),
        ("label", None, "", True),
        ("push button", "Lancer", "Lancer Service", True),
        ("push button", "Arr\u00eater", "Arr\u00eater Service", False),
        ("push button", "Relancer", "Relancer Service", False),
        ("push button", "Close", "", True),  # its tooltip is never translated
    ],
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL - " + message, file=sys.stderr)


def wait_for(what, find, limit):
    deadline = time.monotonic() + limit
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            print("FAIL - no %s within %d s" % (what, limit), file=sys.stderr)
            sys.exit(1)
        time.sleep(0.05)


def find_window(pid):
    """The tool's window, once the tool has registered with the accessibility bus."""

    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != pid:
                continue
            for window in app:
                if window is not None and window.name == WINDOW_TEXT:
                    return window
        return None

    return wait_for("window named %r from process %d" % (WINDOW_TEXT, pid), find, 10)


def states(acc):
    return [Atspi.StateType(s).value_nick for s in acc.getState().getStates()]


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(acc, depth=0):
    line = "%s[%s] %r" % ("  " * depth, acc.getRoleName(), acc.name)
    if acc.description:
        line += " description=%r" % acc.description
    line += " states=(%s)" % ", ".join(states(acc))
    if actions(acc):
        line += " actions=(%s)" % ", ".join(actions(acc))
    lines = [line]
    for child in acc:
        lines += describe(child, depth + 1)
    return lines


def check_tree(window, lang):
    expected = EXPECTED[lang]
    if window.getRoleName() != "frame":
        fail("the window's role is %r, not frame" % window.getRoleName())
    children = list(window)
    if len(children) != len(expected):
        fail("the window has %d children, not %d" % (len(children), len(expected)))
        return
    box = window.queryComponent()
    for i, (child, (role, name, description, available)) in enumerate(zip(children, expected)):
        what = "child %d (%r)" % (i, child.name)
        if child.getRoleName() != role:
            fail("%s: role %r, not %r" % (what, child.getRoleName(), role))
        if name is not None and child.name != name:
            fail("%s: name %r, not %r" % (what, child.name, name))
        if child.description != description:
            fail("%s: description %r, not %r" % (what, child.description, description))
        st = states(child)
        if ("sensitive" in st) != available or ("enabled" in st) != available:
            fail("%s: states (%s), but it is %savailable" % (what, ", ".join(st), "" if available else "un"))
        if "focusable" in st:
            fail("%s: focusable" % what)
        want = ["Press"] if role == "push button" else []
        if actions(child) != want:
            fail("%s: actions %r, not %r" % (what, actions(child), want))
        if child.getIndexInParent() != i:
            fail("%s: says it is child %d" % (what, child.getIndexInParent()))
        # A pointer in the middle of the element finds it, as mouse review does.
        x, y, w, h = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        hit = box.getAccessibleAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS)
        if hit is None or hit.name != child.name or hit.getIndexInParent() != i:
            fail("%s: the point %d,%d finds %r" % (what, x + w // 2, y + h // 2, hit and hit.name))


def find_button(window, name):
    for child in window:
        if child.getRoleName() == "push button" and child.name == name:
            return child
    print("FAIL - no button named %r" % name, file=sys.stderr)
    sys.exit(1)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    print("FAIL - %r has no Press action" % button.name, file=sys.stderr)
    sys.exit(1)


def press_and_hear(window, name, limit=10):
    """Presses a button, then listens until the status line is named "Running"."""
    status = window[2]
    heard = []
    sensitivity = {}  # button name -> the sensitive values heard, in order
    outcome = {"running": False}

    def on_event(event):
        source = event.source
        if event.type.startswith("object:property-change:accessible-name"):
            heard.append("name of %r child %d: %r" % (source.getRoleName(), source.getIndexInParent(), source.name))
            if source.getIndexInParent() == status.getIndexInParent() and source.name == "Running":
                outcome["running"] = True
                # Events still on their way are heard before the loop stops.
                GLib.timeout_add(300, stop)
        elif event.type.startswith("object:state-changed:sensitive"):
            sensitivity.setdefault(source.name, []).append(event.detail1)
            heard.append("%r sensitive %d" % (source.name, event.detail1))

    def stop():
        pyatspi.Registry.stop()
        return False

    def go():
        if not press(find_button(window, name)):
            fail("the Press action of %r reported failure" % name)
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                           "object:state-changed:sensitive")
    GLib.timeout_add(100, go)
    GLib.timeout_add_seconds(limit, stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name",
                                             "object:state-changed:sensitive")
    for line in heard:
        print("heard: " + line)
    if not outcome["running"]:
        fail("no name change of the status line to 'Running' within %d s" % limit)
    # Each change of a command's availability is told once: never the same value twice running.
    for button, values in sensitivity.items():
        if any(a == b for a, b in zip(values, values[1:])):
            fail("%r: sensitivity told twice in a row: %r" % (button, values))


def box_states(window, limit):
    """Each push button is told twice: blocked by the box, and free again once it has gone."""
    buttons = [c.name for c in window if c.getRoleName() == "push button"]
    told = {}  # button name -> the sensitive values heard, in order

    def stop():
        pyatspi.Registry.stop()
        return False

    def on_event(event):
        source = event.source
        if source is None or source.name not in buttons:
            return
        told.setdefault(source.name, []).append(event.detail1)
        if all(len(told.get(b, [])) >= 2 for b in buttons):
            GLib.timeout_add(300, stop)  # anything more on its way is heard too

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:sensitive")
    GLib.timeout_add_seconds(limit, stop)
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:sensitive")
    for name in buttons:
        values = told.get(name, [])
        print("heard: %r sensitive %s" % (name, values))
        if len(values) != 2:
            fail("%r: told %d times, not once as the box opened and once as it closed" % (name, len(values)))
        elif values[0] != 0:
            fail("%r: not told it stopped taking presses under the box: %r" % (name, values))
    if told.get("Close", [None])[-1] != 1:
        fail("the close mark was not told it takes presses again: %r" % told.get("Close"))


def registered(pid):
    return any(app is not None and app.get_process_id() == pid
               for app in pyatspi.Registry.getDesktop(0))


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    if command == "absent":
        deadline = time.monotonic() + float(sys.argv[3])
        while time.monotonic() < deadline:
            if registered(pid):
                fail("process %d shows itself to readers with accessibility switched off" % pid)
                return 1
            time.sleep(0.1)
        return 0
    window = find_window(pid)
    if command == "tree":
        lang, out = sys.argv[3], sys.argv[4]
        # The application, as a reader lists it, with the window under it.
        text = "\n".join(describe(window.parent)) + "\n"
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
        sys.stdout.write(text)
        check_tree(window, lang)
    elif command == "press":
        press_and_hear(window, sys.argv[3])
    elif command == "box-states":
        box_states(window, int(sys.argv[3]))
    elif command == "press-only":
        try:
            if not press(find_button(window, sys.argv[3])):
                fail("the Press action of %r reported failure" % sys.argv[3])
        except GLib.Error as e:
            # Close ends the process at once, which may leave the bus before its answer is sent.
            if "disconnected" not in e.message:
                raise
            print("the tool left the bus before answering the press: %s" % e.message)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
