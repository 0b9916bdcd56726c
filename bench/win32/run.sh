#!/usr/bin/env bash
# vctool.exe's idle cost under Wine next to a bare Win32 window with an 800 ms timer, measured in
# the same run on the same display: CPU over a quiet stretch, and resident memory. A third
# program, the bare window whose tick also makes the tool's two service manager requests, shows
# what of the difference is the polling that the tool must do. Also the program's size next to the
# bare window's, both built with the same flags, and the tool's memory once a screen reader has
# read its window (the accessibility libraries load then).
# Not part of scripts/test: a measurement, not a check.
#   bench/win32/run.sh [SECONDS]   (default 60)
#   bench/win32/run.sh --size      (the sizes alone: no Wine)
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/tests/linux-e2e/lib.sh"

SIZE_ONLY=
if [ "${1:-}" = --size ]; then SIZE_ONLY=1; shift; fi
SECS=${1:-60}
vc_ensure_packages cmake ninja-build "${VC_WINE_PACKAGES[@]}" fonts-wine xvfb x11-utils xdotool
build="$VC_ROOT/build/windows"
VC_WINDOWS_BUILD_DIR="$build" vc_timeout 1500 "$VC_ROOT/scripts/build-windows" --target vctool \
    vc_msaa_probe
out="$VC_ROOT/build/winapp-bench"
mkdir -p "$out"
# The flags vctool.exe is built with (vc_windows_program in cmake/Defaults.cmake).
bare_build() {
    x86_64-w64-mingw32-g++-posix -std=c++20 -Os -ffunction-sections -fdata-sections -flto \
        -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra -Werror -municode \
        -mwindows -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp -DUNICODE -D_UNICODE \
        "$@" "$VC_ROOT/bench/win32/bare_window.cpp" -ladvapi32
}
bare_build -o "$out/bare_window.exe"
bare_build -DVC_BARE_POLL_SERVICE -o "$out/bare_polling.exe"

# A program's size, and of it the resources (pictures, icon, manifest, version).
resources() {
    local hex
    hex=$(x86_64-w64-mingw32-objdump -h "$1" | awk '$2 == ".rsrc" {print $3}')
    echo $((16#${hex:-0}))
}
size_row() {
    local size rsrc
    size=$(stat -c %s "$2")
    rsrc=$(resources "$2")
    printf '  %-24s %10d %12d %10d\n' "$1" "$size" "$rsrc" "$((size - rsrc))"
}
print_sizes() {
    printf '\nSizes in bytes (stripped, static):\n'
    printf '  %-24s %10s %12s %10s\n' "" "file" "resources" "the rest"
    size_row vctool.exe "$build/vctool.exe"
    size_row "bare window" "$out/bare_window.exe"
    size_row "bare window + poll" "$out/bare_polling.exe"
    printf '  %-24s %10d\n' "at most (240 KiB)" 245760
}
if [ -n "$SIZE_ONLY" ]; then
    print_sizes
    exit 0
fi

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
cp "$build/vctool.exe" "$out/bare_window.exe" "$out/bare_polling.exe" "$dir/"

# CPU time of every thread of a process, in nanoseconds (schedstat: finer than clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' /proc/"$1"/status; }
# This prefix's service manager (other prefixes may be running on the machine).
services_pid() {
    local p
    for p in $(pgrep -f 'services.exe' || true); do
        if tr '\0' '\n' </proc/"$p"/environ 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            echo "$p"
            return
        fi
    done
    echo 0
}
launch() {
    wine "C:\\Program Files\\Parlavo Bench\\$1" >/dev/null 2>&1 &
    PIDS+=("$!")
    wait_until 30 window_named "$!" "$2" || { vc_log "no window from $1"; exit 1; }
    echo "$!"
}

tool=$(launch vctool.exe "Korrimat Status Tool")
bare=$(launch bare_window.exe "Bare window")
poll=$(launch bare_polling.exe "Bare window")
sleep 5 # past start-up
svc=$(services_pid)

names=(tool bare poll svc)
declare -A before after
t0=$(date +%s%N)
for n in "${names[@]}"; do before[$n]=$(cpu_ns "${!n}"); done
sleep "$SECS"
t1=$(date +%s%N)
for n in "${names[@]}"; do after[$n]=$(cpu_ns "${!n}"); done

pct() { awk -v c="$((after[$1] - before[$1]))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f", 100 * c / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
row() { printf '  %-30s %12s %14s\n' "$@"; }

printf '\nUnder Wine, idle for %s s with the service not installed, all in the same run:\n' "$SECS"
row "" "CPU (% core)" "resident (KB)"
row "vctool.exe" "$(pct tool)" "$(rss_kb "$tool")"
row "bare window, 800 ms timer" "$(pct bare)" "$(rss_kb "$bare")"
row "bare window + the tool's poll" "$(pct poll)" "$(rss_kb "$poll")"
row "vctool / bare" "$(ratio "$(pct tool)" "$(pct bare)")" "$(ratio "$(rss_kb "$tool")" "$(rss_kb "$bare")")"
row "vctool / bare + poll" "$(ratio "$(pct tool)" "$(pct poll)")" "$(ratio "$(rss_kb "$tool")" "$(rss_kb "$poll")")"
printf '  services.exe meanwhile: %s %% core, answering both pollers\n' "$(pct svc)"
idle_rss=$(rss_kb "$tool")
wine "$build/tests/windows-e2e/vc_msaa_probe.exe" tree "Korrimat Status Tool" >"$out/reader.txt" 2>&1 ||
    vc_log "the probe could not read the tool: $(cat "$out/reader.txt")"
sleep 2
read_rss=$(rss_kb "$tool")
printf '  vctool.exe once a screen reader has read it: %s KB (idle %s KB), %s x the bare window\n' \
    "$read_rss" "$idle_rss" "$(ratio "$read_rss" "$(rss_kb "$bare")")"
print_sizes
