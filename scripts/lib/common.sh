# Shared helpers for the scripts. Source it; do not run it.
set -euo pipefail

VC_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export VC_ROOT

vc_log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Installs the named Debian packages that are missing (apt-get update first, once).
vc_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    vc_log "installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    if [ -z "${VC_APT_UPDATED:-}" ]; then
        "${sudo[@]}" apt-get update -qq
        export VC_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# What every build needs.
VC_BASE_PACKAGES=(build-essential cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
                  libsqlite3-dev pkg-config)
# The Linux desktop tool and its end-to-end tests.
VC_QT_PACKAGES=(qt6-base-dev qt6-base-dev-tools libgl-dev fonts-wine xvfb xauth xdotool
                imagemagick x11-utils)
# Screen readers end to end: the accessibility bus, a private session bus (dbus-run-session),
# gdbus to switch accessibility on, and the pyatspi client.
VC_A11Y_PACKAGES=(at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus libglib2.0-bin)

# Configures and builds one tree: vc_build DIR [cmake args...]
vc_build() {
    local dir="$1"
    shift
    cmake -S "$VC_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

# Runs a command with a time limit, printing what it was when it runs out.
vc_timeout() {
    local secs="$1"
    shift
    local rc=0
    timeout --kill-after=10 "$secs" "$@" || rc=$?
    if [ $rc -eq 124 ]; then vc_log "timed out after ${secs}s: $*"; fi
    return $rc
}
