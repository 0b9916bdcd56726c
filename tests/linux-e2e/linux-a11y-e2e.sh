#!/usr/bin/env bash
# Screen readers end to end on Linux: the real vctool under a private Xvfb and a private session
# bus, read and driven through AT-SPI by a pyatspi client as a screen reader reads and drives it,
# and checked with vcsim. The trees the client prints land in the artefact folder.
# Usage: linux-a11y-e2e.sh BUILD_DIR ARTEFACT_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
OUT=$2
VCTOOL=$BUILD/app/vctool
VCSIM=$BUILD/tools/vcsim/vcsim
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

# Switching accessibility on is stored in the user's settings (dconf, toolkit-accessibility), and
# the accessibility bus starts with what is stored there. So the session bus, and the services it
# starts, get private folders: the test starts switched off and leaves the user's settings alone.
if [ -z "${VC_A11Y_WORK:-}" ]; then
    WORK=$(mktemp -d /tmp/vctool-a11y.XXXXXX)
    trap 'rm -rf "$WORK"' EXIT
    export VC_A11Y_WORK=$WORK
    export XDG_CONFIG_HOME=$WORK/config
    export XDG_STATE_HOME=$WORK/state
    export XDG_RUNTIME_DIR=$WORK/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    rc=0
    # The buses' chatter about starting their services is left out.
    quiet='dbus-daemon\[.*(Failed to set fd limit|Activating service|Successfully activated)'
    quiet+='|^SpiRegistry daemon is running'
    dbus-run-session -- bash "$0" "$@" > >(grep -Ev "$quiet") 2> >(grep -Ev "$quiet" >&2) || rc=$?
    exit $rc
fi

WORK=$VC_A11Y_WORK
mkdir -p "$OUT"
rm -f "$OUT"/a11y-*
TOOL_PID=
cleanup() {
    if [ -n "$TOOL_PID" ]; then kill "$TOOL_PID" 2>/dev/null || true; fi
    stop_xvfb
}
trap cleanup EXIT
export VCSIM_MACHINE=$WORK/machine.db
# Whatever the caller's environment says, the tool must follow the desktop's switch alone.
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY

ok() { e2e_log "ok - $*"; }
fail() {
    e2e_log "FAIL - $*"
    if [ -s "$WORK/vctool.log" ]; then
        cp "$WORK/vctool.log" "$OUT/a11y-vctool.log"
        e2e_log "the tool's last output ($OUT/a11y-vctool.log):"
        tail -n 20 "$WORK/vctool.log" >&2
    fi
    exit 1
}
sim() { "$VCSIM" "$@"; }
state_is() { [ "$(sim sc query ParlavoVC 2>/dev/null | awk '/STATE/ {print $3}')" = "$1" ]; }
# The client, with a limit of its own on top of the limits of its waits.
client() { timeout --kill-after=5 30 /usr/bin/python3 "$HERE/a11y_client.py" "$TOOL_PID" "$@"; }

# Starts the tool from a folder holding both service files and waits for its window.
start_tool() {
    "$1/vctool" >"$WORK/vctool.log" 2>&1 &
    TOOL_PID=$!
    wait_until 15 window_named "$TOOL_PID" "$VC_WINDOW_TITLE" || fail "the window did not appear"
}

stop_tool() {
    kill "$TOOL_PID" 2>/dev/null || true
    wait "$TOOL_PID" 2>/dev/null || true
    TOOL_PID=
}

# Switches accessibility on for the session, as a screen reader does when it starts.
accessibility_on() {
    timeout 10 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' \
        >/dev/null
}

began=$SECONDS
sim timing 300 300 >/dev/null
start_xvfb "$WORK" || fail "no X server"
e2e_log "X server on $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"

DEMO="$WORK/Parlavo Demo"
mkdir -p "$DEMO"
cp "$VCTOOL" "$DEMO/vctool"
printf 'stand-in service program\n' >"$DEMO/PVVoIPService.exe"
printf '<?xml version="1.0"?>\n<voip/>\n' >"$DEMO/QuorlaVoIP.xml"

# --- Switched off, the tool shows readers nothing; switched on, it shows its window -------------
# Qt reads the switch when it starts, or when the accessibility bus appears, as it does for
# every Qt application: it misses a switch flipped while both run. So the tool starts afresh.
start_tool "$DEMO"
client absent 1 || fail "the tool switched accessibility on by itself"
ok "accessibility off: the tool is not on the accessibility bus"
stop_tool
accessibility_on || fail "could not switch accessibility on"
start_tool "$DEMO"
client tree en "$OUT/a11y-tree-english.txt" || fail "the English tree (printed above)"
ok "accessibility on: the tree, as in $OUT/a11y-tree-english.txt"

# --- Start through its Press action --------------------------------------------------------------
client press Start | tee "$OUT/a11y-press-start.txt" || fail "pressing Start through AT-SPI"
ok "Press on Start: the status line's name changed to 'Running', each availability told once"
wait_until 10 state_is 4 || fail "vcsim does not show the service running"
ok "vcsim: ParlavoVC is running"
client tree en-running "$OUT/a11y-tree-running.txt" || fail "the tree once running"
ok "running: Start unavailable, Stop and Restart available"
stop_tool

# --- A message box blocks every command: readers are told, and told again when it goes ---------
# The watchdog's box, 8 s after a start that hangs. The commands are already greyed out then:
# the reader hears the box's doing, not theirs.
sim reset >/dev/null
sim timing 300 300 >/dev/null
sim hang start >/dev/null
start_tool "$DEMO"
client press-only Start || fail "pressing Start through AT-SPI"
wait_until 10 state_is 2 || fail "the start does not hang (vcsim shows no START_PENDING)"
sleep 1 # the refresh that greys the commands out has been heard
timeout --kill-after=5 40 /usr/bin/python3 "$HERE/a11y_client.py" "$TOOL_PID" box-states 30 \
    >"$OUT/a11y-box-states.txt" 2>&1 &
LISTENER=$!
wait_until 10 grep -q listening "$OUT/a11y-box-states.txt" || fail "the listener did not start"
wait_until 15 other_window "$TOOL_PID" "$(window_named "$TOOL_PID" "$VC_WINDOW_TITLE")" ||
    fail "no watchdog box"
BOX=$(other_window "$TOOL_PID" "$(window_named "$TOOL_PID" "$VC_WINDOW_TITLE")")
sleep 0.5
xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
wait "$LISTENER" || fail "the box's state changes: $(cat "$OUT/a11y-box-states.txt")"
ok "the watchdog's box: each command told it is blocked, and told again when the box went"
sim hang none >/dev/null
stop_tool

# --- In French, with accessibility already on when the tool starts -------------------------------
mkdir -p "$XDG_CONFIG_HOME/Parlavo"
printf '[Options]\r\nLFOLDER=%s\r\nLanguage=French\r\n' "$HERE/../../lang" \
    >"$XDG_CONFIG_HOME/Parlavo/settings.ini"
sim reset >/dev/null
start_tool "$DEMO"
client tree fr "$OUT/a11y-tree-french.txt" || fail "the French tree (printed above)"
ok "French: the commands carry their French names and descriptions"
client press-only Close || fail "pressing Close through AT-SPI"
wait_until 5 bash -c "! kill -0 $TOOL_PID 2>/dev/null" || fail "Press on Close did not end the tool"
wait "$TOOL_PID" 2>/dev/null || true
TOOL_PID=
ok "Press on Close: the tool ended"

e2e_log "screen readers: all checks passed in $((SECONDS - began)) s; trees in $OUT/a11y-*.txt"
