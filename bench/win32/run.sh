#!/usr/bin/env bash
# vctool.exe's idle cost under Wine next to a bare Win32 window with an 800 ms timer, measured in
# the same run on the same display: CPU over a quiet stretch, and resident memory. Also the
# program's size. Not part of scripts/test: a measurement, not a check.
#   bench/win32/run.sh [SECONDS]   (default 60)
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/tests/e2e/lib.sh"

SECS=${1:-60}
vc_ensure_packages cmake ninja-build "${VC_WINE_PACKAGES[@]}" fonts-wine xvfb x11-utils xdotool
build="$VC_ROOT/build/windows"
VC_WINDOWS_BUILD_DIR="$build" vc_timeout 1500 "$VC_ROOT/scripts/build-windows" --target vctool
out="$VC_ROOT/build/winapp-bench"
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -municode -mwindows -static -s \
    -DUNICODE -D_UNICODE "$VC_ROOT/bench/win32/bare_window.cpp" -o "$out/bare_window.exe"

vc_wine_env "$out/prefix"
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    vc_wine_stop
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
vc_xvfb_start
vc_wine_start
dir="$WINEPREFIX/drive_c/Program Files/Parlavo Bench"
mkdir -p "$dir"
cp "$build/vctool.exe" "$out/bare_window.exe" "$dir/"

# CPU time of every thread of a process, in nanoseconds (schedstat: finer than clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' /proc/"$1"/status; }
services_pid() { pgrep -f 'C:\\windows\\system32\\services.exe' | while read -r p; do
    if tr '\0' '\n' </proc/"$p"/environ 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
        echo "$p"
    fi
done | head -1; }

wine "C:\\Program Files\\Parlavo Bench\\vctool.exe" >/dev/null 2>&1 &
tool=$!
PIDS+=("$tool")
wine "C:\\Program Files\\Parlavo Bench\\bare_window.exe" >/dev/null 2>&1 &
bare=$!
PIDS+=("$bare")
wait_until 30 window_named "$tool" "Korrimat Status Tool" || { vc_log "no vctool window"; exit 1; }
wait_until 30 window_named "$bare" "Bare window" || { vc_log "no bare window"; exit 1; }
sleep 5 # past start-up
svc=$(services_pid)

t0=$(date +%s%N)
tool0=$(cpu_ns "$tool"); bare0=$(cpu_ns "$bare"); svc0=$(cpu_ns "${svc:-0}")
sleep "$SECS"
t1=$(date +%s%N)
tool1=$(cpu_ns "$tool"); bare1=$(cpu_ns "$bare"); svc1=$(cpu_ns "${svc:-0}")

pct() { awk -v c="$1" -v t="$(( t1 - t0 ))" 'BEGIN { printf "%.3f", 100 * c / t }'; }
tool_cpu=$(pct $((tool1 - tool0)))
bare_cpu=$(pct $((bare1 - bare0)))
svc_cpu=$(pct $((svc1 - svc0)))
tool_rss=$(rss_kb "$tool")
bare_rss=$(rss_kb "$bare")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

printf '\nvctool.exe under Wine, idle for %s s (service not installed), next to a bare window:\n' "$SECS"
printf '  %-28s %10s %14s\n' "" "CPU (%core)" "resident (KB)"
printf '  %-28s %10s %14s\n' "vctool.exe" "$tool_cpu" "$tool_rss"
printf '  %-28s %10s %14s\n' "bare window, 800 ms timer" "$bare_cpu" "$bare_rss"
printf '  %-28s %10s %14s\n' "ratio" "$(ratio "$tool_cpu" "$bare_cpu")" "$(ratio "$tool_rss" "$bare_rss")"
printf '  services.exe meanwhile: %s %%core (the two service manager requests of each poll)\n' "$svc_cpu"
printf '  sizes: vctool.exe %s bytes, bare_window.exe %s bytes\n' \
    "$(stat -c %s "$build/vctool.exe")" "$(stat -c %s "$out/bare_window.exe")"
