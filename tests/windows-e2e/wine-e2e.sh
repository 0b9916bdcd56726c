#!/usr/bin/env bash
# End to end on Windows' terms: the real vctool.exe under Wine, in a fresh prefix, against
# Wine's own service manager, with the stand-in service copied in as PVVoIPService.exe. Driven
# with xdotool on a private Xvfb as a person would; checked with Wine's sc and reg. Screenshots
# land in ARTEFACT_DIR.
# Usage: wine-e2e.sh BUILD_DIR ARTEFACT_DIR   (BUILD_DIR holds vctool.exe and tests/windows/)
#   VC_E2E_TOOL   the vctool.exe to run instead of BUILD_DIR's (the signed one, say)
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/tests/linux-e2e/lib.sh"
source "$VC_ROOT/tests/windows-e2e/lib.sh"

BUILD=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
VCTOOL=${VC_E2E_TOOL:-$BUILD/vctool.exe}
STANDIN=$BUILD/tests/windows/vc_standin.exe
PROBE=$BUILD/tests/windows-e2e/vc_msaa_probe.exe
PLANTED_DLL=$BUILD/tests/windows-e2e/planted.dll
LOAD_BY_NAME=$BUILD/tests/windows-e2e/vc_load_by_name.exe
for f in "$VCTOOL" "$STANDIN" "$PROBE" "$PLANTED_DLL" "$LOAD_BY_NAME"; do
    [ -f "$f" ] || { vc_log "missing $f: build the Windows targets first"; exit 1; }
done
rm -f "$OUT"/*.png "$OUT"/*.log

vc_wine_env "$OUT/prefix"
TOOL_PID=
cleanup() {
    if [ -n "$TOOL_PID" ]; then kill "$TOOL_PID" 2>/dev/null || true; fi
    vc_wine_stop
    # The prefix is about 700 MB; keep it only when asked to.
    if [ -z "${VC_KEEP_PREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

passed=0
ok() {
    passed=$((passed + 1))
    e2e_log "ok - $*"
}
fail() {
    e2e_log "FAIL - $*"
    screenshot "$OUT/failure.png" || true
    e2e_log "screen saved: $OUT/failure.png; the tool's output: $OUT/vctool.log"
    exit 1
}

state_is_not() { local s; s=$(service_state); [ -n "$s" ] && [ "$s" != "$1" ]; }

INSTALL_WIN='C:\Program Files\Parlavo Test'
INSTALL="$WINEPREFIX/drive_c/Program Files/Parlavo Test"

# start_tool [FOLDER]: the tool in FOLDER (a Windows path; the test's install folder unless
# given), with TOOL_DLL_OVERRIDES added to Wine's DLL overrides.
start_tool() {
    local folder="${1:-$INSTALL_WIN}"
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES${TOOL_DLL_OVERRIDES:+;$TOOL_DLL_OVERRIDES}" \
        wine "$folder\\vctool.exe" >>"$OUT/vctool.log" 2>&1 &
    TOOL_PID=$!
    wait_until 30 window_named "$TOOL_PID" "$VC_WINDOW_TITLE" || fail "the window did not appear"
    WIN=$(window_named "$TOOL_PID" "$VC_WINDOW_TITLE")
}
expect_exit() {
    wait_until 15 bash -c "! kill -0 $TOOL_PID 2>/dev/null" || fail "$1"
    wait "$TOOL_PID" 2>/dev/null || true
    TOOL_PID=
}
close_tool() {
    click_box "$WIN" "${VC_BOX_CLOSE[@]}"
    expect_exit "the close mark did not end the process"
}
# A visible window of the tool titled TITLE other than its main window: a message box.
box_titled() {
    local w
    for w in $(windows_of "$TOOL_PID"); do
        if [ "$w" != "$WIN" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
answer_box() { xdotool windowfocus --sync "$1" key --clearmodifiers Return; }
# A screen reader in another process (tests/windows-e2e/MsaaProbe.cpp): probe VERB ARGS... > FILE.
# Its output goes to files only: a Wine program's pipe can be held open by the services it starts.
# A box of the window as a picture: box_picture WINDOW FILE LEFT TOP WIDTH HEIGHT.
box_picture() { import -window "$1" -crop "$5x$6+$3+$4" +repage "$2" 2>/dev/null; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# --- A fresh Windows -----------------------------------------------------------------------------
# The display first: the prefix's desktop process starts with wineboot and keeps the display it
# found then (none would mean windows that never reach X).
vc_xvfb_start || fail "no X server"
vc_log "fresh Wine prefix in $WINEPREFIX"
vc_wine_start
mkdir -p "$INSTALL"
cp "$VCTOOL" "$INSTALL/vctool.exe"
cp "$STANDIN" "$INSTALL/PVVoIPService.exe"
printf '<?xml version="1.0"?>\r\n<voip/>\r\n' >"$INSTALL/QuorlaVoIP.xml"
e2e_log "X server on $DISPLAY; tool in $INSTALL_WIN"

# --- The window: no taskbar button, size, outline, face ------------------------------------------
start_tool
state=$(xprop -id "$WIN" _NET_WM_STATE)
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || fail "taskbar state: $state"
ok "no taskbar button: $state"
icon=$(xprop -id "$WIN" _NET_WM_ICON | head -1)
grep -q 'Icon (32 x 32)' <<<"$icon" || fail "no application icon on the window: $icon"
ok "the application icon is the window's (32 x 32 in _NET_WM_ICON)"
read -r w h < <(xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$w x $h" = "249 x 301" ] || fail "window size $w x $h"
ok "window 249 x 301 pixels at 96 DPI"
shape=$(xwininfo -shape -id "$WIN")
grep -q 'Window shape extents:  248x300+0+0' <<<"$shape" ||
    fail "window shape: $(grep -i 'shape' <<<"$shape" | tr '\n' ' ')"
ok "rounded outline: bounding shape 248x300 (CreateRoundRectRgn 0,0,249,301,26,26)"
# The waves across the middle: nothing but the picture is drawn there (the region leaves out
# the last column).
wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "Start not enabled at startup"
box_picture "$WIN" "$OUT/shown.png" 0 90 248 40
convert "$VC_ROOT/assets/window.gif" -crop 248x40+0+90 +repage "$OUT/designed.png"
same_picture "$OUT/shown.png" "$OUT/designed.png" ||
    fail "the window's face differs from window.gif: $(compare -metric AE "$OUT/shown.png" "$OUT/designed.png" null: 2>&1) pixels"
rm -f "$OUT/shown.png" "$OUT/designed.png"
ok "face: the GIF drawn unscaled, pixel for pixel"
box_has_black "$WIN" "${VC_BOX_STOP[@]}" && fail "Stop enabled with no service"
ok "not installed: Start enabled, Stop disabled"
window_cutout "$WIN" "$OUT/01-stopped.png"
close_tool
ok "close mark: process ended"

# Unmanaged windows from here on: without a window manager Wine's message boxes answer about 2 s
# late otherwise.
wn reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

# --- A screen reader: the tree, a press and a name change through MSAA from another process ------
start_tool
probe tree >"$OUT/msaa-tree.txt" || fail "the probe could not read the window: $(cat "$OUT/msaa-tree.txt")"
diff -u "$VC_ROOT/tests/windows-e2e/msaa-tree-96dpi.txt" "$OUT/msaa-tree.txt" >&2 ||
    fail "the accessible tree differs from tests/windows-e2e/msaa-tree-96dpi.txt"
ok "MSAA tree: texts, then Start, Stop, Restart, Close; states, locations and hit tests as drawn"
rc=0
probe press Stop >"$OUT/msaa-press-stop.txt" || rc=$?
[ "$rc" = 3 ] && grep -q 'press "Stop": 0x80020003' "$OUT/msaa-press-stop.txt" ||
    fail "pressing the unavailable Stop: exit $rc, $(cat "$OUT/msaa-press-stop.txt")"
service_gone || fail "pressing the unavailable Stop changed the service"
ok "the unavailable Stop refuses its default action (DISP_E_MEMBERNOTFOUND) and nothing happens"
probe watch Running 30 >"$OUT/msaa-watch.txt" &
WATCH_PID=$!
wait_until 15 grep -q listening "$OUT/msaa-watch.txt" || fail "the probe's WinEvent hook did not start"
probe press Start >"$OUT/msaa-press-start.txt" ||
    fail "pressing Start: $(cat "$OUT/msaa-press-start.txt")"
wait_until 20 state_is 4 || fail "Start pressed through MSAA: state $(service_state)"
ok "Start pressed through accDoDefaultAction: sc query shows RUNNING"
wait "$WATCH_PID" || fail "no name change to Running: $(cat "$OUT/msaa-watch.txt")"
ok "a WinEvent hook heard the status's name change to \"Running\""
probe press Stop >"$OUT/msaa-press-stop2.txt" || fail "pressing Stop: $(cat "$OUT/msaa-press-stop2.txt")"
wait_until 20 service_gone || fail "Stop pressed through MSAA did not remove the service"
ok "Stop pressed through MSAA: the service stopped and was deleted"
# The close ends the process at once; under Wine its reply to the reader may go down with it.
probe press Close >"$OUT/msaa-press-close.txt" || true
expect_exit "Close pressed through MSAA did not end the process"
ok "Close pressed through MSAA: process ended"

# --- Start installs the service and starts it ----------------------------------------------------
start_tool
click_box "$WIN" "${VC_BOX_START[@]}"
service_installed() { [ -n "$(service_value ImagePath)" ]; }
wait_until 15 service_installed || fail "Start did not install the service"
path=$(service_value ImagePath)
[ "$path" = "\"$INSTALL_WIN\\PVVoIPService.exe\"" ] || fail "program path: $path"
ok "installed with its program path quoted: $path"
for want in "Description|Parlavo Voice Chat Server" "DisplayName|PV Voice Chat Server" \
    "Start|0x2" "Type|0x10"; do
    got=$(service_value "${want%%|*}")
    [ "$got" = "${want#*|}" ] || fail "${want%%|*} is '$got', not '${want#*|}'"
done
ok "Description 'Parlavo Voice Chat Server', display name, auto start, own process"
wait_until 20 state_is 4 || fail "service not running (state $(service_state))"
ok "sc query: RUNNING"
wait_until 5 box_has_black "$WIN" "${VC_BOX_STOP[@]}" || fail "Stop not enabled while running"
box_has_black "$WIN" "${VC_BOX_START[@]}" && fail "Start enabled while running"
ok "running: Stop and Restart enabled, Start disabled"
window_cutout "$WIN" "$OUT/02-running.png"

# --- Restart stops it and starts it again --------------------------------------------------------
click_box "$WIN" "${VC_BOX_RESTART[@]}"
wait_until 10 state_is_not 4 || fail "Restart did not stop the service"
ok "Restart: the service left RUNNING (state $(service_state))"
wait_until 20 state_is 4 || fail "Restart did not end running (state $(service_state))"
wait_until 5 box_has_black "$WIN" "${VC_BOX_RESTART[@]}" || fail "Restart not enabled again"
ok "Restart: RUNNING again, Restart enabled"

# --- Stop stops and deletes it -------------------------------------------------------------------
click_box "$WIN" "${VC_BOX_STOP[@]}"
wait_until 20 service_gone || fail "Stop did not remove the service (state $(service_state))"
ok "Stop: service stopped and deleted"
wait_until 5 box_has_black "$WIN" "${VC_BOX_START[@]}" || fail "Start not enabled after Stop"
ok "after Stop: Start enabled again"
window_cutout "$WIN" "$OUT/03-stopped-again.png"

# --- Dragging by the top strip -------------------------------------------------------------------
read -r x0 y0 < <(window_origin "$WIN")
drag_by_top_strip "$WIN" 80 80 ||
    fail "drag: window at $(window_origin "$WIN"), expected $((x0 + 80)) $((y0 + 80))"
ok "dragged by the top strip from $x0,$y0 to $((x0 + 80)),$((y0 + 80))"

# --- A start that hangs: the watchdog removes the service and says so ----------------------------
click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 20 state_is 4 || fail "second start: state $(service_state)"
wn sc stop ParlavoVC >/dev/null
wait_until 20 state_is 1 || fail "sc stop: state $(service_state)"
# The stand-in stays START_PENDING for 11 s when asked: longer than the watchdog's 8 s.
wn sc start ParlavoVC --slow-ms 11000 >/dev/null
wait_until 5 state_is 2 || fail "no pending start: state $(service_state)"
# A reader listens from here on: the box blocks every command, and it must hear so.
sleep 1
probe states 30 >"$OUT/msaa-box-states.txt" &
STATES_PID=$!
wait_until 15 grep -q listening "$OUT/msaa-box-states.txt" || fail "the probe's state hook did not start"
wait_until 15 box_titled "$VC_WINDOW_TITLE" || fail "no watchdog message for the hanging start"
BOX=$(box_titled "$VC_WINDOW_TITLE")
ok "watchdog: message box with the window's title after 8 s of START_PENDING"
screenshot "$OUT/04-watchdog.png"
answer_box "$BOX"
wait_until 5 bash -c "! xdotool search --onlyvisible --pid $TOOL_PID | grep -qx $BOX" ||
    fail "the watchdog box did not close on Return"
alive "$TOOL_PID" || fail "the tool ended with the watchdog box"
ok "watchdog box closed with Return; the tool runs on"
wait "$STATES_PID" || fail "the box's state changes through MSAA: $(cat "$OUT/msaa-box-states.txt")"
ok "MSAA: each command's state told as the box blocked it, and again when it went"
# Deleted while pending, the stand-in vanishes once it has run and been stopped.
wait_until 20 state_is 4 || fail "the stand-in did not reach RUNNING (state $(service_state))"
wn sc stop ParlavoVC >/dev/null
wait_until 20 service_gone || fail "the deleted service stayed (state $(service_state))"
ok "the watchdog had deleted the service: gone once stopped"
close_tool

# --- A service file missing: the "Parlavo" box, then the end -------------------------------------
mv "$INSTALL/QuorlaVoIP.xml" "$INSTALL/QuorlaVoIP.xml.away"
start_tool
click_box "$WIN" "${VC_BOX_START[@]}"
wait_until 10 window_named "$TOOL_PID" "Parlavo" || fail "no 'Parlavo' box for the missing file"
BOX=$(window_named "$TOOL_PID" "Parlavo")
ok "missing file: message box titled 'Parlavo'"
screenshot "$OUT/05-missing-file.png"
answer_box "$BOX"
expect_exit "the process did not end after the missing-file message"
service_gone || fail "a service was installed without its files"
ok "missing file: box closed, process ended, nothing installed"
mv "$INSTALL/QuorlaVoIP.xml.away" "$INSTALL/QuorlaVoIP.xml"

# --- French ---------------------------------------------------------------------------------------
LANG_WIN='C:\Parlavo Lang'
mkdir -p "$WINEPREFIX/drive_c/Parlavo Lang"
cp "$VC_ROOT/lang/French.txt" "$WINEPREFIX/drive_c/Parlavo Lang/"
wn reg add 'HKCU\Software\Parlavo\Options' /v Language /d French /f >/dev/null
wn reg add 'HKCU\Software\Parlavo\Options' /v LFOLDER /d "$LANG_WIN" /f >/dev/null
english=$OUT/english
mkdir -p "$english"
# The English window of the same state (not installed) to compare with.
convert "$OUT/03-stopped-again.png" -background none -flatten "$english/window.png"
start_tool
declare -A BOXES=([lblts]="81 25 166 59" [Label2]="81 149 82 13" [lblStart]="${VC_BOX_START[*]}"
    [lblStop]="${VC_BOX_STOP[*]}" [lblRestart]="${VC_BOX_RESTART[*]}" [lblStatus]="21 167 201 16")
status_translated() {
    box_picture "$WIN" "$english/now.png" ${BOXES[lblStatus]} &&
        convert "$english/window.png" -crop "201x16+21+167" +repage "$english/was.png" &&
        ! same_picture "$english/now.png" "$english/was.png"
}
wait_until 5 status_translated || fail "the status line is not translated after the first poll"
probe tree >"$OUT/msaa-tree-french.txt" || fail "the probe could not read the French window"
for want in '4 push button "Lancer" description "Lancer Service"' \
    '5 push button "Arrêter" description "Arrêter Service"' \
    '6 push button "Relancer" description "Relancer Service"' '7 push button "Close"'; do
    grep -qF "$want" "$OUT/msaa-tree-french.txt" || fail "French tree lacks '$want'"
done
ok "French: the commands' accessible names and descriptions are French; Close stays Close"
for name in lblts Label2 lblStart lblStop lblRestart; do
    read -r l t bw bh <<<"${BOXES[$name]}"
    box_picture "$WIN" "$english/now.png" "$l" "$t" "$bw" "$bh"
    convert "$english/window.png" -crop "${bw}x${bh}+$l+$t" +repage "$english/was.png"
    same_picture "$english/now.png" "$english/was.png" && fail "$name shows its English caption"
done
rm -rf "$english"
ok "French: title, heading, status and the three commands differ from English"
# The tooltip over Start, in French too.
read -r x y < <(window_origin "$WIN")
xdotool mousemove --sync $((x + 120)) $((y + 110)) sleep 0.2 mousemove --sync $((x + 41)) $((y + 281))
wait_until 10 box_titled "" || fail "no tooltip over Start"
window_cutout "$WIN" "$OUT/06-french.png"
screenshot "$OUT/06-french-tooltip.png"
ok "French captions and tooltip captured"
close_tool

# --- A language folder that is missing is made ---------------------------------------------------
wn reg add 'HKCU\Software\Parlavo\Options' /v LFOLDER /d 'C:\Parlavo New Lang' /f >/dev/null
start_tool
wait_until 5 test -d "$WINEPREFIX/drive_c/Parlavo New Lang" || fail "the language folder was not made"
ok "missing language folder made at startup"
close_tool
wn reg delete 'HKCU\Software\Parlavo' /f >/dev/null

# --- 144 DPI: everything scaled, nothing blurred -------------------------------------------------
wn reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
start_tool
read -r w h < <(xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$w x $h" = "374 x 452" ] || fail "window at 144 DPI: $w x $h"
wait_until 5 box_has_black "$WIN" 21 412 81 20 || fail "Start not drawn at its scaled place"
ok "144 DPI: window 374 x 452, labels at their scaled places"
probe tree >"$OUT/msaa-tree-144dpi.txt" || fail "the probe could not read the window at 144 DPI"
for id in 1 2 3 4 5 6 7; do
    grep -q "^  $id .*, hit test $id\$" "$OUT/msaa-tree-144dpi.txt" ||
        fail "144 DPI: child $id is not hit at its own middle: $(cat "$OUT/msaa-tree-144dpi.txt")"
done
grep -qE '^  4 push button "Start" .* at 21,41[23] 81x(19|20),' "$OUT/msaa-tree-144dpi.txt" ||
    fail "144 DPI: Start's location is not its scaled box: $(grep Start "$OUT/msaa-tree-144dpi.txt")"
ok "144 DPI: accessible locations and hit tests follow the scaled boxes"
screenshot "$OUT/07-dpi144.png" "$WIN"
CLOSE_96=("${VC_BOX_CLOSE[@]}")
VC_BOX_CLOSE=(353 21 16 18) # its 96 DPI box, times 1.5
close_tool
VC_BOX_CLOSE=("${CLOSE_96[@]}")
wn reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null

# --- Folders that others can change: the service is never installed from them -------------------
# Wine gives a file the DACL of its Unix mode: chmod o+w lets Everyone modify it, as Authenticated
# Users may change a folder made under C:\ on Windows.
# tool_folder NAME: C:\NAME with the tool and both service files; prints its Unix path.
tool_folder() {
    local dir="$WINEPREFIX/drive_c/$1"
    mkdir -p "$dir"
    cp "$VCTOOL" "$dir/vctool.exe"
    cp "$STANDIN" "$dir/PVVoIPService.exe"
    printf '<?xml version="1.0"?>\r\n<voip/>\r\n' >"$dir/QuorlaVoIP.xml"
    echo "$dir"
}
refused_from() {
    local folder_win="$1" what="$2" name="$3"
    start_tool "$folder_win"
    click_box "$WIN" "${VC_BOX_START[@]}"
    wait_until 10 box_titled "Parlavo" || fail "$what: no 'Parlavo' box"
    BOX=$(box_titled "Parlavo")
    vc_timeout 60 wine "$PROBE" box Parlavo >"$OUT/open-$name.txt" 2>/dev/null || true
    grep -qF 'users who are not administrators can change the folder of Korrimat Tool' \
        "$OUT/open-$name.txt" && grep -qF 'protected folder such as Program Files' "$OUT/open-$name.txt" ||
        fail "$what: the box says: $(cat "$OUT/open-$name.txt")"
    screenshot "$OUT/08-open-$name.png"
    answer_box "$BOX"
    wait_until 5 bash -c "! xdotool search --onlyvisible --pid $TOOL_PID | grep -qx $BOX" ||
        fail "$what: the box did not close on Return"
    alive "$TOOL_PID" || fail "$what: the tool ended with the box"
    service_gone || fail "$what: a service was installed"
    ok "$what: the 'Parlavo' box says why and what to do; nothing installed; the tool stays open"
    close_tool
}
open_folder=$(tool_folder "Open Folder")
chmod o+w "$open_folder"
refused_from 'C:\Open Folder' "a folder others may write" folder
open_parent="$WINEPREFIX/drive_c/Open Parent"
mkdir -p "$open_parent"
chmod 0757 "$open_parent"
tool_folder "Open Parent/Tool" >/dev/null
refused_from 'C:\Open Parent\Tool' "a safe folder under a parent others may write" parent
open_program=$(tool_folder "Open Program")
chmod o+w "$open_program/PVVoIPService.exe"
refused_from 'C:\Open Program' "a program others may write, in a safe folder" program
# The safe case, a folder under Program Files, is the Start above: installed and running.

# --- Planted DLLs: none of them runs in the elevated tool ----------------------------------------
# A DLL under the name of each system DLL that the tool or the system's own libraries load once
# the tool runs, beside the tool, and Wine told to prefer such a copy to its own, as Windows
# looks in the program's folder first. (Not the core DLLs, nor those loaded before the program's
# first line: Windows takes them from its KnownDLLs; nor version.dll, which Wine itself loads
# from the folder before the program runs.)
PLANTED_NAMES=(oleacc oleaut32 uxtheme comctl32 dwmapi windowscodecs propsys shcore shlwapi)
planted=$(tool_folder "Planted")
for name in "${PLANTED_NAMES[@]}"; do cp "$PLANTED_DLL" "$planted/$name.dll"; done
cp "$LOAD_BY_NAME" "$planted/"
MARKS="$WINEPREFIX/drive_c/dll-marks"
native_first="$(IFS=,; echo "${PLANTED_NAMES[*]}")=n,b"
# The control: a program that loads by bare name does load the plant.
rm -rf "$MARKS"
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$native_first" wn 'C:\Planted\vc_load_by_name.exe' uxtheme.dll ||
    fail "the control could not load uxtheme.dll"
[ -e "$MARKS/uxtheme.dll.loaded" ] || fail "the control loaded uxtheme.dll, but not the planted one"
ok "control: a program loading by bare name runs the planted uxtheme.dll"
rm -rf "$MARKS"
TOOL_DLL_OVERRIDES="$native_first" start_tool 'C:\Planted'
probe tree >"$OUT/msaa-tree-planted.txt" || fail "planted: the probe could not read the window"
grep -q '4 push button "Start"' "$OUT/msaa-tree-planted.txt" ||
    fail "planted: the tree lacks Start: $(cat "$OUT/msaa-tree-planted.txt")"
read -r x y < <(window_origin "$WIN")
xdotool mousemove --sync $((x + 120)) $((y + 110)) sleep 0.2 mousemove --sync $((x + 41)) $((y + 281))
wait_until 10 box_titled "" || fail "planted: no tooltip over Start"
probe press Start >"$OUT/msaa-press-planted.txt" || fail "planted: pressing Start failed"
wait_until 20 state_is 4 || fail "planted: Start did not run the service (state $(service_state))"
click_box "$WIN" "${VC_BOX_STOP[@]}"
wait_until 20 service_gone || fail "planted: Stop did not remove the service"
close_tool
marks=$(if [ -d "$MARKS" ]; then ls "$MARKS"; fi | tr '\n' ' ')
[ -z "$marks" ] || fail "planted DLLs ran in the tool: $marks"
ok "planted ${PLANTED_NAMES[*]}: read, hovered, started and stopped; none of them ran"

e2e_log "all $passed checks passed; screenshots in $OUT"
