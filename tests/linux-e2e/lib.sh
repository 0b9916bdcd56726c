# Helpers for driving vctool under a private X server. Source it; do not run it.
# Every wait polls with a time limit.

# The window's text, and where the design puts the labels (pixels at 96 DPI: left top width height).
VC_WINDOW_TITLE="Korrimat Status Tool"
VC_BOX_START=(14 275 54 13)
VC_BOX_STOP=(92 276 54 13)
VC_BOX_RESTART=(174 276 54 13)
VC_BOX_CLOSE=(235 14 11 12)
VC_BOX_TOP=(4 0 245 13)
VC_BOX_TITLE=(81 25 166 59)
VC_BOX_HEADING=(81 149 86 13)
VC_BOX_STATUS=(21 167 201 16)

e2e_log() { printf '%s\n' "$*" >&2; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; 1 when time runs out.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.1
    done
}

# Starts Xvfb on a free display number and exports DISPLAY. Sets XVFB_PID.
# start_xvfb WORKDIR [extra Xvfb arguments...]
start_xvfb() {
    local dir=$1
    shift
    local dfile="$dir/xvfb.display"
    : >"$dfile"
    # -noreset: by default the server resets when its last client leaves, and a program that
    # connects during the reset (the next tool started right after one has ended) is refused.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset "$@" 3>"$dfile" 2>"$dir/xvfb.log" &
    XVFB_PID=$!
    if ! wait_until 15 test -s "$dfile"; then
        e2e_log "Xvfb did not start; see $dir/xvfb.log"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$dfile")"
    wait_until 10 xdpyinfo
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# The visible top-level windows of a process, one id a line.
windows_of() { xdotool search --all --onlyvisible --pid "$1" 2>/dev/null || true; }

# window_named PID TITLE: the first visible window of PID whose name is exactly TITLE.
window_named() {
    local w
    for w in $(windows_of "$1"); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# other_window PID WINDOW: a visible window of PID other than WINDOW.
other_window() {
    local w
    for w in $(windows_of "$1"); do
        if [ "$w" != "$2" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# window_origin WINDOW: "X Y" of its top left corner on the screen.
window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# window_at WINDOW X Y: true when the window's top left corner is at X Y. Give wait_until this,
# not a test of "$(window_origin ...)", which would be read once, before the first try.
window_at() { [ "$(window_origin "$1")" = "$2 $3" ]; }

# drag_by_top_strip WINDOW DX DY: holds the left button on the top strip, moves the mouse by
# DX DY in two steps and lets go; true once the window has moved by as much.
drag_by_top_strip() {
    local x0 y0
    read -r x0 y0 < <(window_origin "$1")
    xdotool mousemove --sync $((x0 + 100)) $((y0 + 6)) mousedown 1
    xdotool mousemove --sync $((x0 + 100 + $2 * 3 / 4)) $((y0 + 6 + $3 / 2))
    xdotool mousemove --sync $((x0 + 100 + $2)) $((y0 + 6 + $3)) mouseup 1
    wait_until 5 window_at "$1" $((x0 + $2)) $((y0 + $3))
}

# click_box WINDOW LEFT TOP WIDTH HEIGHT: a left click at the middle of a box of the window.
click_box() {
    local x y
    read -r x y < <(window_origin "$1")
    xdotool mousemove --sync $((x + $2 + $4 / 2)) $((y + $3 + $5 / 2)) click 1
}

# box_has_black WINDOW LEFT TOP WIDTH HEIGHT: true when the box shows black text, that is an
# enabled command label (a disabled one is drawn engraved in grey and white).
box_has_black() {
    local min
    min=$(import -window "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray \
        -format '%[fx:minima.r]' info: 2>/dev/null) || return 1
    awk -v m="$min" 'BEGIN { exit !(m < 0.2) }'
}

# screenshot FILE [WINDOW]: the whole screen, or one window.
screenshot() {
    if [ -n "${2:-}" ]; then
        import -window "$2" "$1" 2>/dev/null
    else
        import -window root "$1" 2>/dev/null
    fi
}

alive() { kill -0 "$1" 2>/dev/null; }

# window_cutout WINDOW FILE: the window as it shows on the screen, with the corners that its
# rounded outline leaves out made transparent. The mask is Windows' region for 249 x 301 with
# 26 x 26 corners: the inset of each of the ten rows nearest the top and the bottom edge.
window_cutout() {
    local x y k
    read -r x y < <(window_origin "$1")
    local insets=(10 7 6 4 3 3 2 1 1 1)
    local draw="rectangle 0,10 247,289"
    for k in "${!insets[@]}"; do
        draw+=" rectangle ${insets[k]},$k $((247 - insets[k])),$k"
        draw+=" rectangle ${insets[k]},$((299 - k)) $((247 - insets[k])),$((299 - k))"
    done
    local tmp
    tmp=$(mktemp -d)
    import -window root -crop "249x301+$x+$y" +repage "$tmp/shot.png" 2>/dev/null || return 1
    local rc=0
    convert -size 249x301 xc:black -fill white -draw "$draw" "$tmp/mask.png" &&
        convert "$tmp/shot.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$2" ||
        rc=$?
    rm -rf "$tmp"
    return $rc
}

# crop_box WINDOW|FILE LEFT TOP WIDTH HEIGHT OUT: one box of a window, or of a window's screenshot.
crop_box() {
    local geometry="$4x$5+$2+$3"
    if [ -f "$1" ]; then
        convert "$1" -crop "$geometry" +repage "$6"
    else
        import -window "$1" -crop "$geometry" +repage "$6" 2>/dev/null
    fi
}

# pixels_differing A B: how many pixels differ between two images of one size.
pixels_differing() {
    local n
    n=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    awk -v n="$n" 'BEGIN { printf "%d\n", n + 0 }'
}
