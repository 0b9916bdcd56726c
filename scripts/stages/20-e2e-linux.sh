#!/usr/bin/env bash
# The Linux desktop tool end to end: the real vctool under a private Xvfb on a fresh simulated
# machine, driven with xdotool and checked with vcsim, then read and driven through AT-SPI as a
# screen reader does. Screenshots and the accessibility trees land in build/e2e/.
source "$(dirname "$0")/../lib/common.sh"

vc_ensure_packages "${VC_BASE_PACKAGES[@]}" "${VC_QT_PACKAGES[@]}" "${VC_A11Y_PACKAGES[@]}"
BUILD="$VC_ROOT/build/run"
cmake -S "$VC_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target vctool vcsim -j "$(nproc)"
vc_timeout 300 bash "$VC_ROOT/tests/linux-e2e/linux-e2e.sh" "$BUILD" "$VC_ROOT/build/e2e"
