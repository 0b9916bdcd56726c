#!/usr/bin/env bash
# The core, the simulated machine and the adapters, built with ASan and UBSan, run by CTest.
source "$(dirname "$0")/../lib/common.sh"

vc_ensure_packages "${VC_BASE_PACKAGES[@]}" "${VC_QT_PACKAGES[@]}"
vc_build "$VC_ROOT/build/test" -DCMAKE_BUILD_TYPE=Debug -DVC_SANITIZE=ON -DVC_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
cd "$VC_ROOT/build/test"
ctest --output-on-failure -j "$(nproc)" --timeout 300
