#!/usr/bin/env bash
# The installer end to end under Wine: the release MSI, signed with a throwaway key and carrying
# the stand-in service as the packager's PVVoIPService.exe, installed quietly into a fresh prefix,
# used, refused under an older package, uninstalled, and upgraded to
# (tests/windows-e2e/wine-msi-e2e.sh). Logs land in build/wine-msi/.
source "$(dirname "$0")/../lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/scripts/lib/release.sh"
source "$VC_ROOT/scripts/lib/signing.sh"

vc_ensure_packages cmake ninja-build "${VC_WINE_PACKAGES[@]}" "${VC_RELEASE_PACKAGES[@]}" xvfb \
    xdotool imagemagick x11-utils osslsigncode openssl

build="$VC_ROOT/build/windows"
vc_log "cross build of vctool.exe, the stand-in service and the probes into $build"
VC_WINDOWS_BUILD_DIR="$build" vc_timeout 1500 "$VC_ROOT/scripts/build-windows" \
    --target vctool vc_standin vc_msaa_probe vc_shortcut_probe

out="$VC_ROOT/build/wine-msi"
rm -rf "$out/packages"
mkdir -p "$out/packages"
# What a packager holds: the server's program (the stand-in here) and its XML file.
service_files="$out/packages/service-files"
mkdir -p "$service_files"
cp "$build/tests/windows/vc_standin.exe" "$service_files/PVVoIPService.exe"
printf '<?xml version="1.0"?>\r\n<voip/>\r\n' >"$service_files/QuorlaVoIP.xml"

# A folder that lacks one of the two files stops the build, and says which.
mkdir -p "$out/packages/incomplete"
cp "$service_files/QuorlaVoIP.xml" "$out/packages/incomplete/"
if VC_SERVICE_FILES="$out/packages/incomplete" vc_windows_msi "$build" "$build/vctool.exe" \
    "$out/packages/incomplete" >/dev/null 2>"$out/packages/incomplete.log" ||
    ! grep -q "no PVVoIPService.exe" "$out/packages/incomplete.log"; then
    cat "$out/packages/incomplete.log"
    vc_log "a service folder without PVVoIPService.exe did not stop the build with its name"
    exit 1
fi
vc_log "a service folder without PVVoIPService.exe stops the build, and says so"

# The release as a packager with a signing key makes it, and the same package under a lower
# version (from the same files) to try over it.
vc_throwaway_signing_key "$out/key"
SOURCE_DATE_EPOCH=$(vc_source_date)
export SOURCE_DATE_EPOCH VC_SERVICE_FILES="$service_files"
release=$(VC_SIGN_PFX="$out/key/sign.pfx" VC_SIGN_PASSWORD_FILE="$out/key/sign.password" \
    vc_windows_release "$build" "$out/packages/release")
release_msi=$(sed -n 2p <<<"$release")
tool="$out/packages/release/signed/vctool.exe"
older_msi=$(vc_windows_msi "$build" "$tool" "$out/packages/older" 0.9.0)
vc_log "packages: $(basename "$release_msi") ($(stat -c %s "$release_msi") bytes, signed), $(basename "$older_msi")"

VC_E2E_TOOL="$tool" vc_timeout 600 bash "$VC_ROOT/tests/windows-e2e/wine-msi-e2e.sh" \
    "$build" "$out" "$release_msi" "$older_msi"
