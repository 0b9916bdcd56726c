#!/usr/bin/env bash
# vctool at rest beside a bare Qt window (four labels, an 800 ms timer whose tick shows nothing),
# both on one private Xvfb for the same time, with the simulated machine idle and unchanged (the
# service installed and running). For each it prints:
#   - CPU time, user + system, over the measured time
#   - resident memory at the end, and its peak (VmRSS, VmHWM)
#   - X requests per minute over the measured time
# and then the tool's writes to the machine file per status poll.
# Goals, reported and never asserted: no X requests while nothing changes; CPU at most 1.5x and
# memory at most 1.25x the bare window's.
# Usage: bench/idle/run-idle.sh [SECONDS]   (default 60; VC_IDLE_WRITE_SECONDS, default 20, for
# the writes). Not part of scripts/test.
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/tests/linux-e2e/lib.sh"

SECS=${1:-60}
WRITE_SECS=${VC_IDLE_WRITE_SECONDS:-20}
POLL_MS=800                       # the tool's refresh timer
BUILD="$VC_ROOT/build/bench-qt"   # the Release tree bench/qt/run-bench.sh uses too
vc_ensure_packages "${VC_BASE_PACKAGES[@]}" "${VC_QT_PACKAGES[@]}" xtrace strace
cmake -S "$VC_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target vctool vcsim vc_bench_bare_window -j 2 >/dev/null
VCSIM="$BUILD/tools/vcsim/vcsim"

WORK=$(mktemp -d /tmp/vctool-idle.XXXXXX)
PIDS=()     # everything started here, ended in reverse order
RESERVED=() # X lock files and sockets of the proxies' displays
cleanup() {
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    stop_xvfb
    rm -f "${RESERVED[@]}"
    rm -rf "$WORK"
}
trap cleanup EXIT
export VCSIM_MACHINE=$WORK/machine.db XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
DEMO="$WORK/Parlavo Demo"
mkdir -p "$DEMO"
cp "$BUILD/app/vctool" "$DEMO/"
echo stand-in >"$DEMO/PVVoIPService.exe"
echo '<x/>' >"$DEMO/QuorlaVoIP.xml"
start_xvfb "$WORK"
SERVER=$DISPLAY

# X requests are counted by xtrace, run as a proxy display between each client and the Xvfb. It
# decodes the protocol as it passes and logs each request the client sends on a line of its own,
# with its sequence number, as it goes. The count is therefore exact and the client's alone: not
# the writes to the X socket (one write may carry many requests), nor the repaints (a repaint may
# send several). The decoding is xtrace's work, so the client's own CPU time is not changed by it.
# The request lines logged between the start and the end of the measured time are its requests.
is_request='^[0-9]+:<:[0-9a-f]+: *[0-9]+: '

# reserve_display: sets DISPLAY_NUMBER to a display no server uses, held by an X lock file with
# this shell's pid, so that an Xvfb started meanwhile (by anyone) passes it by.
reserve_display() {
    local n
    for n in $(seq 150 250); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] &&
            (set -o noclobber && printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
            RESERVED+=("/tmp/.X$n-lock" "/tmp/.X11-unix/X$n")
            DISPLAY_NUMBER=$n
            return 0
        fi
    done
    vc_log "no free display number for a proxy"
    return 1
}

# start_traced NAME COMMAND...: runs COMMAND as the one client of an xtrace proxy of its own,
# logging to $WORK/NAME.xtrace; sets CLIENT_PID.
start_traced() {
    local name=$1
    shift
    reserve_display
    xtrace -n -k -d "$SERVER" -D ":$DISPLAY_NUMBER" -o "$WORK/$name.xtrace" \
        >"$WORK/$name.proxy.log" 2>&1 &
    PIDS+=($!)
    wait_until 10 test -S "/tmp/.X11-unix/X$DISPLAY_NUMBER"
    DISPLAY=":$DISPLAY_NUMBER" "$@" >"$WORK/$name.log" 2>&1 &
    CLIENT_PID=$!
    PIDS+=("$CLIENT_PID")
}

# CPU time is the time the process's threads ran, user and system together, summed from each
# thread's /proc/PID/task/TID/schedstat in nanoseconds: /proc/PID/stat counts the same in clock
# ticks (10 ms), too coarse for a minute of an idle window. Should a thread start or end within
# the measured time, its share is lost, so the ticks are shown then instead.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%.0f", ns}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
threads() { echo /proc/"$1"/task/*; }
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
bytes() { stat -c %s "$1"; }
# requests_between FILE FROM TO: the request lines logged between byte offsets FROM and TO.
requests_between() { tail -c +$(($2 + 1)) "$1" | head -c $(($3 - $2)) | grep -E "$is_request"; }
# request_kinds: "count name" of each kind of request read, most first, on one line.
request_kinds() {
    sed -nE 's/.*Request\([0-9,]+\): ([A-Za-z]+).*/\1/p' | sort | uniq -c | sort -rn |
        awk '{printf "%s%d %s", (NR > 1 ? ", " : ""), $1, $2}'
}

# The machine at rest: the service installed and already running when the tool opens, so no
# pending state (and no watchdog) falls into the measured time.
"$VCSIM" timing 600 600 >/dev/null
"$VCSIM" sc create ParlavoVC binPath= "\"$DEMO/PVVoIPService.exe\"" start= auto >/dev/null
"$VCSIM" sc start ParlavoVC >/dev/null
wait_until 10 bash -c "'$VCSIM' sc query ParlavoVC | grep -q RUNNING" ||
    { vc_log "the service did not start"; exit 1; }

start_traced tool "$DEMO/vctool"
TOOL=$CLIENT_PID
start_traced bare "$BUILD/bench/idle/vc_bench_bare_window" 700 100
BARE=$CLIENT_PID
wait_until 15 window_named "$TOOL" "$VC_WINDOW_TITLE" ||
    { vc_log "vctool's window did not show"; cat "$WORK/tool.log" >&2; exit 1; }
WIN=$(window_named "$TOOL" "$VC_WINDOW_TITLE")
wait_until 10 box_has_black "$WIN" "${VC_BOX_STOP[@]}" ||
    { vc_log "vctool did not show the service running"; exit 1; }
wait_until 15 window_named "$BARE" "Bare Window" ||
    { vc_log "the bare window did not show"; cat "$WORK/bare.log" >&2; exit 1; }
sleep 5 # first paints, fonts and the first polls behind them

declare -A pids=([tool]=$TOOL [bare]=$BARE) ns0 ticks0 threads0 x0 cpu requests kinds rss hwm
for who in tool bare; do
    pid=${pids[$who]}
    ns0[$who]=$(cpu_ns "$pid") ticks0[$who]=$(cpu_ticks "$pid") threads0[$who]=$(threads "$pid")
    x0[$who]=$(bytes "$WORK/$who.xtrace")
done
sleep "$SECS"
ms_per_tick=$((1000 / $(getconf CLK_TCK)))
for who in tool bare; do
    pid=${pids[$who]}
    if [ "$(threads "$pid")" = "${threads0[$who]}" ]; then
        cpu[$who]=$(awk -v a="${ns0[$who]}" -v b="$(cpu_ns "$pid")" \
            'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    else
        cpu[$who]=$((($(cpu_ticks "$pid") - ticks0[$who]) * ms_per_tick))
        vc_log "$who: threads came or went; its CPU time is counted in clock ticks"
    fi
    requests_between "$WORK/$who.xtrace" "${x0[$who]}" "$(bytes "$WORK/$who.xtrace")" \
        >"$WORK/$who.requests" || true
    requests[$who]=$(wc -l <"$WORK/$who.requests")
    kinds[$who]=$(request_kinds <"$WORK/$who.requests")
    rss[$who]=$(kib "$pid" VmRSS) hwm[$who]=$(kib "$pid" VmHWM)
done
kill "$TOOL" "$BARE"

# The machine file's writes, seen from outside: a tool started under strace, every write-like
# call on the database and its write-ahead log counted once its first polls are behind it. (The
# shared-memory index beside them is mapped, and the handle locks are no writes.)
strace -f -qq -y -ttt -o "$WORK/writes.strace" \
    -e trace=write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,ftruncate \
    "$DEMO/vctool" >"$WORK/traced-tool.log" 2>&1 &
STRACE=$!
PIDS+=("$STRACE")
wait_until 10 pgrep -P "$STRACE"
# strace holds off fatal signals while it runs a program; it ends when the program does.
PIDS+=("$(pgrep -P "$STRACE")")
wait_until 30 window_named "${PIDS[-1]}" "$VC_WINDOW_TITLE" ||
    { vc_log "vctool under strace did not show its window"; exit 1; }
sleep 3
from=$(date +%s.%N)
sleep "$WRITE_SECS"
to=$(date +%s.%N)
writes=$(awk -v from="$from" -v to="$to" \
    '$2 >= from && $2 < to && $3 ~ /<[^>]*\/machine\.db(-wal)?>/ {n++} END {print n + 0}' \
    "$WORK/writes.strace")

ms() { printf '%s ms' "$1"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
per_min() { awk -v n="$1" -v s="$SECS" 'BEGIN { printf "%.1f", 60 * n / s }'; }
row() { printf '  %-22s %-12s %-13s %-13s %s\n' "$@"; }
polls=$(awk -v s="$WRITE_SECS" -v p="$POLL_MS" 'BEGIN { printf "%d", 1000 * s / p }')
echo "At rest for $SECS s on one Xvfb, the simulated machine unchanged ($(nproc) cores, Release)"
row "" vctool "bare window" vctool/bare goal
row "CPU time, user + sys" "$(ms "${cpu[tool]}")" "$(ms "${cpu[bare]}")" \
    "$(ratio "${cpu[tool]}" "${cpu[bare]}")" "<= 1.5x"
row "resident memory" "$(mb "${rss[tool]}")" "$(mb "${rss[bare]}")" \
    "$(ratio "${rss[tool]}" "${rss[bare]}")" "<= 1.25x"
row "  peak" "$(mb "${hwm[tool]}")" "$(mb "${hwm[bare]}")" "$(ratio "${hwm[tool]}" "${hwm[bare]}")"
row "X requests a minute" "$(per_min "${requests[tool]}")" "$(per_min "${requests[bare]}")" "" \
    "0 while nothing changes"
row "  in all" "${requests[tool]}" "${requests[bare]}"
for who in tool bare; do
    if [ -n "${kinds[$who]}" ]; then echo "  $who's requests: ${kinds[$who]}"; fi
done
printf 'Machine file writes per status poll: %s (%s writes in %s s, %s polls; strace)\n' \
    "$(awk -v w="$writes" -v p="$polls" 'BEGIN { printf "%.2f", w / p }')" "$writes" \
    "$WRITE_SECS" "$polls"
