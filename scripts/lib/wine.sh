# Wine helpers for the Windows test stages. Source it after common.sh; do not run it.
# One private prefix per run, one persistent wineserver for the whole stage, a private X
# display only for those who ask for one, and a time limit on every step.

# Wine's X11 driver loads the X extension libraries and fonts it finds; they are only
# recommended by the wine packages, so they are named here for a machine that skips those.
VC_WINE_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev libgmock-dev
                  libxrender1 libxcursor1 libxi6 libxrandr2 libxcomposite1 libxinerama1
                  libxxf86vm1 libgl1 libgnutls30 fonts-wine fonts-liberation)

# Points every Wine command of this shell at the prefix DIR. No display unless one is started:
# console programs and the service manager need none.
vc_wine_env() {
    export WINEPREFIX="$1"
    export WINEARCH=win64
    export WINEDEBUG="${WINEDEBUG:--all}"
    # No .NET or Gecko installers popping up in a fresh prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
}

# Makes a fresh prefix at $WINEPREFIX and keeps its wineserver running until vc_wine_stop.
# Without -p, the server would exit about 2 s after the last Wine program and take the service
# manager and every running service with it.
vc_wine_start() {
    # A server left over from an interrupted run would keep the old prefix's files open.
    if [ -d "$WINEPREFIX" ]; then timeout 30 wineserver -k >/dev/null 2>&1 || true; fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Set the prefix up first, then end that session: a persistent server kept through the
    # set-up would be left with two service managers answering in turn.
    vc_timeout 120 wineboot -i >/dev/null 2>&1
    vc_timeout 30 wineserver -k >/dev/null 2>&1 || true
    vc_timeout 30 wineserver -p
    # Output to nowhere: services.exe and friends outlive this command and keep its streams.
    vc_timeout 60 wineboot >/dev/null 2>&1
}

# Ends the wineserver of $WINEPREFIX (and with it every Wine program and service of it).
vc_wine_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
    fi
    vc_xvfb_stop
}

# Runs a Windows program under Wine with a time limit; its exit code is the command's.
vc_wine_run() {
    local secs="$1"
    shift
    vc_timeout "$secs" wine "$@"
}

# The Windows path of a Unix path (Wine maps / to Z:).
vc_wine_path() {
    printf 'Z:%s' "$(realpath "$1" | tr '/' '\\')"
}

# A private X server for the tests that need a display: vc_xvfb_start, then DISPLAY is set.
# Start it before vc_wine_start: Wine picks its display driver when the session starts.
VC_XVFB_PID=""
vc_xvfb_start() {
    local n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            # -noreset: a program connecting while the server resets after its last client is refused.
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
            VC_XVFB_PID=$!
            local i
            for i in $(seq 1 100); do
                if [ -e "/tmp/.X11-unix/X$n" ]; then
                    export DISPLAY=":$n"
                    return 0
                fi
                if ! kill -0 "$VC_XVFB_PID" 2>/dev/null; then break; fi
                sleep 0.05
            done
            kill "$VC_XVFB_PID" 2>/dev/null || true
            VC_XVFB_PID=""
        fi
    done
    vc_log "no free X display for Xvfb"
    return 1
}

vc_xvfb_stop() {
    if [ -n "$VC_XVFB_PID" ]; then
        kill "$VC_XVFB_PID" 2>/dev/null || true
        wait "$VC_XVFB_PID" 2>/dev/null || true
        VC_XVFB_PID=""
        unset DISPLAY
    fi
}
