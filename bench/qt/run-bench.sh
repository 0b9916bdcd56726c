#!/usr/bin/env bash
# Figures for the Linux desktop tool under a private Xvfb (Release build, build/bench-qt):
#   - idle CPU over 60 s of polling a running service (goal under 0.2 % of a core)
#   - CPU during a 10 s Stop wait with the service hung in STOP_PENDING (goal under 1 %)
#   - resident memory (goal under 40 MB)
#   - time from exec to the window's first paint, median of 9 runs (goal under 200 ms)
# Usage: bench/qt/run-bench.sh [IDLE_SECONDS]   (default 60). Not part of scripts/test.
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/tests/linux-e2e/lib.sh"

IDLE=${1:-60}
BUILD="$VC_ROOT/build/bench-qt"
vc_ensure_packages "${VC_BASE_PACKAGES[@]}" "${VC_QT_PACKAGES[@]}"
cmake -S "$VC_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target vctool vcsim vc_bench_qt_first_paint -j 2 >/dev/null
VCSIM="$BUILD/tools/vcsim/vcsim"

WORK=$(mktemp -d /tmp/vctool-bench.XXXXXX)
TOOL_PID=
cleanup() {
    if [ -n "$TOOL_PID" ]; then kill "$TOOL_PID" 2>/dev/null || true; fi
    stop_xvfb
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

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu_percent PID SECONDS: the share of one core the process used over the next SECONDS.
cpu_percent() {
    local a b
    a=$(cpu_ticks "$1")
    sleep "$2"
    b=$(cpu_ticks "$1")
    awk -v d=$((b - a)) -v t="$ticks_per_s" -v s="$2" 'BEGIN { printf "%.3f", 100 * d / t / s }'
}
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }

# Exec to first paint.
times=()
for _ in 1 2 3 4 5 6 7 8 9; do
    t0=$(date +%s%N)
    times+=("$("$BUILD/bench/qt/vc_bench_qt_first_paint" "$t0" 2>/dev/null)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

# Idle: the service installed and running, the tool polling it every 800 ms.
"$VCSIM" timing 600 600 >/dev/null
"$VCSIM" sc create ParlavoVC binPath= "\"$DEMO/PVVoIPService.exe\"" start= auto >/dev/null
"$VCSIM" sc start ParlavoVC >/dev/null
wait_until 10 bash -c "'$VCSIM' sc query ParlavoVC | grep -q RUNNING"
"$DEMO/vctool" >"$WORK/vctool.log" 2>&1 &
TOOL_PID=$!
wait_until 15 window_named "$TOOL_PID" "$VC_WINDOW_TITLE"
WIN=$(window_named "$TOOL_PID" "$VC_WINDOW_TITLE")
wait_until 10 box_has_black "$WIN" "${VC_BOX_STOP[@]}"
sleep 9 # let the watchdog switched on by the start pending have its tick
idle=$(cpu_percent "$TOOL_PID" "$IDLE")
rss=$(kib "$TOOL_PID" VmRSS)

# A Stop that hangs: the command waits, processing events, for STOP_PENDING to end.
"$VCSIM" hang stop >/dev/null
click_box "$WIN" "${VC_BOX_STOP[@]}"
wait_until 5 bash -c "'$VCSIM' sc query ParlavoVC | grep -q STOP_PENDING"
waiting=$(cpu_percent "$TOOL_PID" 10)
hwm=$(kib "$TOOL_PID" VmHWM)

cat <<REPORT
vctool on Xvfb ($(nproc) cores, Release build)
  exec to first paint, median of 9: ${median} ms   (runs: ${times[*]})
  idle CPU, ${IDLE} s polling a running service: ${idle} % of a core
  CPU during a 10 s Stop wait (service hung): ${waiting} % of a core
  resident memory: $((rss / 1024)) MB (peak $((hwm / 1024)) MB)
REPORT
