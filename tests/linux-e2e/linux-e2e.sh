#!/usr/bin/env bash
# End to end on Linux: the real vctool on a fresh simulated machine, under a private Xvfb, driven
# with xdotool as a person would and checked with vcsim.
# Usage: linux-e2e.sh BUILD_DIR ARTEFACT_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
OUT=$2
VCTOOL=$BUILD/app/vctool
VCSIM=$BUILD/tools/vcsim/vcsim
source "$(dirname "$0")/lib.sh"

mkdir -p "$OUT"
rm -f "$OUT"/*.png
WORK=$(mktemp -d /tmp/vctool-e2e.XXXXXX)
TOOL_PID=
cleanup() {
    if [ -n "$TOOL_PID" ]; then kill "$TOOL_PID" 2>/dev/null || true; fi
    stop_xvfb
    rm -rf "$WORK"
}
trap cleanup EXIT

export VCSIM_MACHINE=$WORK/machine.db
export XDG_CONFIG_HOME=$WORK/config
export XDG_STATE_HOME=$WORK/state
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

passed=0
ok() {
    passed=$((passed + 1))
    e2e_log "ok - $*"
}
fail() {
    e2e_log "FAIL - $*"
    screenshot "$OUT/failure.png" || true
    e2e_log "screen saved: $OUT/failure.png"
    if [ -s "$WORK/vctool.log" ]; then
        cp "$WORK/vctool.log" "$OUT/vctool.log"
        e2e_log "the tool's last output ($OUT/vctool.log):"
        tail -n 20 "$WORK/vctool.log" >&2
    fi
    exit 1
}
sim() { "$VCSIM" "$@"; }
# Keeps the pointer off the window, so that no tooltip covers what is compared.
pointer_away() { xdotool mousemove --sync 1020 760; }
service_state() { sim sc query ParlavoVC 2>/dev/null | awk '/STATE/ {print $3}'; }
state_is() { [ "$(service_state)" = "$1" ]; }
service_gone() { ! sim sc query ParlavoVC >/dev/null 2>&1; }

# A folder with a space in its name, holding the tool and (unless told) both service files.
make_folder() {
    local dir="$WORK/$1"
    mkdir -p "$dir"
    cp "$VCTOOL" "$dir/vctool"
    if [ "${2:-both}" = both ]; then
        printf 'stand-in service program\n' >"$dir/PVVoIPService.exe"
    fi
    printf '<?xml version="1.0"?>\n<voip/>\n' >"$dir/QuorlaVoIP.xml"
    echo "$dir"
}

# Starts the tool from a folder and waits for its window; sets TOOL_PID and WIN.
start_tool() {
    "$1/vctool" >"$WORK/vctool.log" 2>&1 &
    TOOL_PID=$!
    wait_until 15 window_named "$TOOL_PID" "$VC_WINDOW_TITLE" || fail "the window did not appear"
    WIN=$(window_named "$TOOL_PID" "$VC_WINDOW_TITLE")
}

# Waits for the process to end; fails if it does not.
expect_exit() {
    wait_until 10 bash -c "! kill -0 $TOOL_PID 2>/dev/null" || fail "$1"
    wait "$TOOL_PID" 2>/dev/null || true
    TOOL_PID=
}

sim timing 600 600 >/dev/null
start_xvfb "$WORK" || fail "no X server"
e2e_log "X server on $DISPLAY, machine $VCSIM_MACHINE"

# --- The window: shape, taskbar, first status ----------------------------------------------------
DEMO=$(make_folder "Parlavo Demo")
pointer_away
start_tool "$DEMO"
shape=$(xwininfo -shape -id "$WIN")
grep -q 'Window shape extents:  248x300+0+0' <<<"$shape" ||
    fail "window shape: $(grep -i 'shape' <<<"$shape" | tr '\n' ' ')"
ok "rounded outline: bounding shape 248x300, as Windows' region of 249x301 with 26x26 corners"
state=$(xprop -id "$WIN" _NET_WM_STATE)
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state" ||
    fail "taskbar state: $state"
ok "no taskbar button: $state"
read -r w h < <(xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$w x $h" = "249 x 301" ] || fail "window size $w x $h"
ok "window 249 x 301 pixels"
wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "Start not enabled at startup"
box_has_black "$WIN" "${VC_BOX_STOP[@]}" && fail "Stop enabled with no service"
ok "not installed: Start enabled, Stop disabled"
screenshot "$OUT/01-stopped.png" "$WIN"

# --- Start installs the service and starts it ----------------------------------------------------
click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 10 sim sc qc ParlavoVC || fail "Start did not install the service"
qc=$(sim sc qc ParlavoVC)
for want in "TYPE               : 10  WIN32_OWN_PROCESS" "START_TYPE         : 2   AUTO_START" \
    "LOAD_ORDER_GROUP   : 1" "DISPLAY_NAME       : PV Voice Chat Server" \
    "BINARY_PATH_NAME   : \"$DEMO/PVVoIPService.exe\""; do
    grep -qF "$want" <<<"$qc" || fail "configuration lacks '$want':
$qc"
done
ok "installed: own process, auto start, group 1, display name, quoted path in a folder with a space"
sim reg query 'HKLM\SYSTEM\CurrentControlSet\Services\ParlavoVC' /v Description |
    grep -q 'Parlavo Voice Chat Server' || fail "no description in the registry"
ok "description written"
wait_until 10 state_is 4 || fail "service not running (state $(service_state))"
ok "service running"
wait_until 5 box_has_black "$WIN" "${VC_BOX_STOP[@]}" || fail "Stop not enabled while running"
ok "running: Stop enabled"
screenshot "$OUT/02-running.png" "$WIN"

# --- Stop stops and deletes it -------------------------------------------------------------------
click_box "$WIN" "${VC_BOX_STOP[@]}"
wait_until 10 service_gone || fail "Stop did not remove the service (state $(service_state))"
ok "Stop: service stopped and deleted"
wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "Start not enabled after Stop"
ok "after Stop: Start enabled again"

# --- Dragging by the top strip -------------------------------------------------------------------
read -r x0 y0 < <(window_origin "$WIN")
drag_by_top_strip "$WIN" 80 80 ||
    fail "drag: window at $(window_origin "$WIN"), expected $((x0 + 80)) $((y0 + 80))"
ok "dragged by the top strip from $x0,$y0 to $((x0 + 80)),$((y0 + 80))"

# --- A stop that hangs: the watchdog removes the service and says so ----------------------------
click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 10 state_is 4 || fail "second start: state $(service_state)"
wait_until 5 box_has_black "$WIN" "${VC_BOX_STOP[@]}" || fail "Stop not enabled"
sim hang stop >/dev/null
click_box "$WIN" "${VC_BOX_STOP[@]}"
wait_until 5 state_is 3 || fail "not stop pending: state $(service_state)"
wait_until 15 other_window "$TOOL_PID" "$WIN" || fail "no watchdog message after the stop hung"
BOX=$(other_window "$TOOL_PID" "$WIN")
[ "$(xdotool getwindowname "$BOX")" = "$VC_WINDOW_TITLE" ] ||
    fail "watchdog box titled '$(xdotool getwindowname "$BOX")'"
ok "watchdog: message box titled '$VC_WINDOW_TITLE' after the stop hung"
screenshot "$OUT/03-watchdog.png"
xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
wait_until 5 bash -c "! xdotool search --onlyvisible --pid $TOOL_PID | grep -qx $BOX" ||
    fail "the watchdog box did not close on Return"
alive "$TOOL_PID" || fail "the tool ended with the watchdog box"
ok "watchdog box closed with Return; the tool runs on"
sim hang none >/dev/null

# --- The close mark ends the process -------------------------------------------------------------
click_box "$WIN" "${VC_BOX_CLOSE[@]}"
expect_exit "the close mark did not end the process"
ok "close mark: process ended"

# --- A service file missing: the message, then the end -------------------------------------------
sim reset >/dev/null
sim timing 600 600 >/dev/null
LACKING=$(make_folder "No Service Here" xml-only)
pointer_away
start_tool "$LACKING"
wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "Start not enabled"
screenshot "$WORK/english.png" "$WIN"
click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 10 window_named "$TOOL_PID" "Parlavo" || fail "no 'Parlavo' box for the missing file"
BOX=$(window_named "$TOOL_PID" "Parlavo")
ok "missing file: message box titled 'Parlavo'"
screenshot "$OUT/04-missing-file.png"
import -window "$BOX" "$WORK/english-box.png"
xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
expect_exit "the process did not end after the missing-file message"
service_gone || fail "a service was installed without its files"
ok "missing file: process ended, nothing installed"

# --- In French: the shipped language file chosen in the user's settings -------------------------
# The English window above, twice: the same boxes must agree to the pixel, or no difference
# below would mean anything.
ENGLISH=$WORK/english.png
BOXES=(TITLE HEADING START STOP RESTART STATUS)
for name in "${BOXES[@]}"; do
    declare -n box="VC_BOX_$name"
    crop_box "$OUT/01-stopped.png" "${box[@]}" "$WORK/a.png"
    crop_box "$ENGLISH" "${box[@]}" "$WORK/b.png"
    n=$(pixels_differing "$WORK/a.png" "$WORK/b.png")
    [ "$n" -eq 0 ] || fail "two English windows differ by $n pixels in the $name box"
    unset -n box
done
ok "two English windows agree to the pixel in the text boxes"

cp -r "$(dirname "$0")/../../lang" "$WORK/lang"
mkdir -p "$XDG_CONFIG_HOME/Parlavo"
printf '[Options]\r\nLFOLDER=%s\r\nLanguage=French\r\n' "$WORK/lang" \
    >"$XDG_CONFIG_HOME/Parlavo/settings.ini"
sim reset >/dev/null
pointer_away
start_tool "$LACKING"
# The status line is English until the first poll; once it differs from the English window's,
# the poll has come and shown the translated word.
status_differs() {
    crop_box "$WIN" "${VC_BOX_STATUS[@]}" "$WORK/status.png" &&
        crop_box "$ENGLISH" "${VC_BOX_STATUS[@]}" "$WORK/english-status.png" &&
        [ "$(pixels_differing "$WORK/status.png" "$WORK/english-status.png")" -gt 0 ]
}
wait_until 5 status_differs || fail "the status line still shows the English 'Stopped'"
ok "French: after the first poll the status line differs from the English 'Stopped'"
screenshot "$OUT/05-french.png" "$WIN"
for name in "${BOXES[@]}"; do
    declare -n box="VC_BOX_$name"
    crop_box "$ENGLISH" "${box[@]}" "$WORK/a.png"
    crop_box "$OUT/05-french.png" "${box[@]}" "$WORK/b.png"
    n=$(pixels_differing "$WORK/a.png" "$WORK/b.png")
    [ "$n" -ge 20 ] || fail "the $name box differs from English by $n pixels only"
    e2e_log "   $name: $n pixels differ from English"
    unset -n box
done
ok "French: title, heading, Start, Stop, Restart and status all differ from English"

click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 10 window_named "$TOOL_PID" "Parlavo" || fail "no 'Parlavo' box for the missing file"
BOX=$(window_named "$TOOL_PID" "Parlavo")
screenshot "$OUT/06-french-missing-file.png"
import -window "$BOX" "$WORK/french-box.png"
# The two boxes share their title, button and layout: the rows of the message must differ,
# the button row below it must not (unless the message wrapped to another size of box).
message_differs() {
    local e=$WORK/english-box.png f=$WORK/french-box.png w h
    read -r w h < <(identify -format '%w %h' "$e")
    if [ "$(identify -format '%w %h' "$f")" != "$w $h" ]; then
        e2e_log "   message box: English ${w}x$h, French $(identify -format '%wx%h' "$f")"
        return 0
    fi
    local text=$((h - 36))
    crop_box "$e" 0 0 "$w" "$text" "$WORK/a.png" && crop_box "$f" 0 0 "$w" "$text" "$WORK/b.png"
    local n_text
    n_text=$(pixels_differing "$WORK/a.png" "$WORK/b.png")
    crop_box "$e" 0 "$text" "$w" 36 "$WORK/a.png" && crop_box "$f" 0 "$text" "$w" 36 "$WORK/b.png"
    local n_button
    n_button=$(pixels_differing "$WORK/a.png" "$WORK/b.png")
    e2e_log "   message box ${w}x$h: $n_text pixels of the message differ, $n_button of the button row"
    [ "$n_text" -ge 100 ] && [ "$n_button" -eq 0 ]
}
message_differs || fail "the French missing-file message does not differ from the English one"
ok "French missing file: box titled 'Parlavo', only its message differs from the English one"
xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
expect_exit "the process did not end after the French missing-file message"
service_gone || fail "a service was installed without its files"
ok "French missing file: process ended, nothing installed"

# --- Folders that others can change: the service is never installed from them -------------------
# The service would run as the system from the tool's folder. The folders so far lie under /tmp,
# which others may write but, being sticky, not take from: those are safe.
rm -f "$XDG_CONFIG_HOME/Parlavo/settings.ini"
sim reset >/dev/null
refused_from() {
    local dir="$1" what="$2" name="$3"
    pointer_away
    start_tool "$dir"
    wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "$what: Start not enabled"
    click_box "$WIN" "${VC_BOX_START[@]}"
    wait_until 10 window_named "$TOOL_PID" "Parlavo" || fail "$what: no 'Parlavo' box"
    BOX=$(window_named "$TOOL_PID" "Parlavo")
    screenshot "$OUT/07-open-$name.png"
    # Another text than the missing file's, in a box of the same title.
    import -window "$BOX" "$WORK/open-box.png"
    [ "$(identify -format '%wx%h' "$WORK/open-box.png")" != \
        "$(identify -format '%wx%h' "$WORK/english-box.png")" ] ||
        [ "$(pixels_differing "$WORK/open-box.png" "$WORK/english-box.png")" -gt 0 ] ||
        fail "$what: the box shows the missing-file message"
    xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
    wait_until 5 bash -c "! xdotool search --onlyvisible --pid $TOOL_PID | grep -qx $BOX" ||
        fail "$what: the box did not close on Return"
    alive "$TOOL_PID" || fail "$what: the tool ended with the box"
    service_gone || fail "$what: a service was installed"
    ok "$what: a 'Parlavo' box of its own, nothing installed, the tool stays open"
    click_box "$WIN" "${VC_BOX_CLOSE[@]}"
    expect_exit "the close mark did not end the process"
}
OPEN=$(make_folder "Open Folder")
chmod o+w "$OPEN"
refused_from "$OPEN" "a folder others may write" folder
mkdir -p "$WORK/Open Parent"
chmod 0757 "$WORK/Open Parent"
refused_from "$(make_folder "Open Parent/Tool")" "a safe folder under a parent others may write" parent
OPEN=$(make_folder "Open Program")
chmod o+w "$OPEN/PVVoIPService.exe"
refused_from "$OPEN" "a program others may write, in a safe folder" program

# --- Screen readers: the same tool through AT-SPI, on a session bus of its own -------------------
timeout --kill-after=10 90 bash "$(dirname "$0")/linux-a11y-e2e.sh" "$BUILD" "$OUT" ||
    fail "screen readers (see above)"
ok "screen readers: the tree, Press on Start and on Close, the status heard, the French names"

e2e_log "all $passed checks passed; screenshots in $OUT"
