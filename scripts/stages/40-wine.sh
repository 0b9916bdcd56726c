#!/usr/bin/env bash
# The Windows build under Wine: cross-builds every Windows target with MinGW-w64, makes a fresh
# Wine prefix, and runs each Windows test program in it against Wine's real service manager
# (the conformance suite with the stand-in service, the service modules' tests, the smoke test).
# Any failure fails the stage; cases where Wine is known to depart from Windows are skipped by
# the programs themselves with a "known Wine difference: ..." line.
# Test programs are the *tests.exe and vc_conformance_*.exe under build/windows/tests; one whose
# name holds "gui" gets a private Xvfb display, the others run without any.
source "$(dirname "$0")/../lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"

stage_start=$(date +%s)
vc_ensure_packages cmake ninja-build "${VC_WINE_PACKAGES[@]}"

build="$VC_ROOT/build/windows"
vc_log "cross build (MinGW-w64) into $build"
VC_WINDOWS_BUILD_DIR="$build" vc_timeout 1500 "$VC_ROOT/scripts/build-windows"
built=$(date +%s)

# Static linking: no program may need a MinGW runtime DLL (libstdc++, libgcc, winpthread).
for exe in "$build"/*.exe "$build"/tests/*/*.exe; do
    [ -e "$exe" ] || continue
    if x86_64-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name: lib'; then
        vc_log "$(basename "$exe") needs a DLL that Windows does not have"
        exit 1
    fi
done

# Test programs: *tests.exe, and the conformance suite's Windows target.
mapfile -t programs < <(find "$build/tests" -name '*.exe' \( -name '*tests.exe' -o -name 'vc_conformance_*.exe' \) | sort)
if [ ${#programs[@]} -eq 0 ]; then
    vc_log "no Windows test programs were built"
    exit 1
fi

vc_wine_env "$VC_ROOT/build/wine/prefix"
# The prefix is about 700 MB: kept only when VC_KEEP_PREFIX is set; the logs stay either way.
stage_cleanup() {
    vc_wine_stop
    if [ -z "${VC_KEEP_PREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
}
trap stage_cleanup EXIT
trap 'exit 130' INT TERM
# Wine picks its display driver when the session starts, so the display must come first.
if printf '%s\n' "${programs[@]}" | grep -q gui; then
    vc_ensure_packages xvfb
    vc_xvfb_start
fi
vc_log "fresh Wine prefix in $WINEPREFIX"
vc_wine_start
prefixed=$(date +%s)

# Wine's launcher warns on every start that 32-bit support is missing: only 64-bit runs here.
quiet() { grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' \
                 -e 'apt-get install wine32' || true; }

failed=()
summary=()
logs="$VC_ROOT/build/wine/logs"
mkdir -p "$logs"
# The window's tests leave what it drew at each DPI here (BMP files).
shots="$VC_ROOT/build/wine/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
VC_ARTEFACTS="$(vc_wine_path "$shots")"
export VC_ARTEFACTS
for exe in "${programs[@]}"; do
    name="$(basename "$exe" .exe)"
    vc_log "wine $name"
    rc=0
    vc_wine_run 600 "$exe" --gtest_color=no >"$logs/$name.log" 2>&1 || rc=$?
    quiet <"$logs/$name.log"
    counts="$(grep -E '^\[  (PASSED|SKIPPED|FAILED) +\] [0-9]+ tests?' "$logs/$name.log" |
              sed -E 's/^\[  ([A-Z]+) +\] ([0-9]+).*/\2 \1/' | tr '[:upper:]' '[:lower:]' |
              paste -sd, -)"
    summary+=("$name: ${counts:-no results} (exit $rc, $(du -k "$exe" | cut -f1) KB)")
    if [ $rc -ne 0 ]; then failed+=("$name"); fi
done

vc_log "Windows tests under Wine"
printf '  %s\n' "${summary[@]}" >&2
vc_log "cases skipped, with their reasons"
cat "$logs"/*.log | grep -B1 -E '^\[  SKIPPED \] [A-Za-z]' | grep -v -E '^(--|\[|/)' |
    sort | uniq -c >&2 || true
vc_log "the window at each DPI: $(ls "$shots" | tr '\n' ' ')in $shots"
vc_log "times: build $((built - stage_start))s, prefix $((prefixed - built))s," \
       "tests $(($(date +%s) - prefixed))s"
if [ ${#failed[@]} -ne 0 ]; then
    vc_log "failed under Wine: ${failed[*]}"
    exit 1
fi
