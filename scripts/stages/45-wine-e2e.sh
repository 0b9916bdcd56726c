#!/usr/bin/env bash
# The Windows program end to end: vctool.exe, cross-built static and stripped, checked for what
# it imports and carries, then run under Wine in a fresh prefix against Wine's service manager
# with the stand-in service (tests/windows-e2e/wine-e2e.sh). Screenshots land in build/wine-e2e/.
source "$(dirname "$0")/../lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/scripts/lib/release.sh"
source "$VC_ROOT/scripts/lib/signing.sh"

vc_ensure_packages cmake ninja-build "${VC_WINE_PACKAGES[@]}" fonts-wine xvfb xdotool \
    imagemagick x11-utils osslsigncode openssl

build="$VC_ROOT/build/windows"
vc_log "cross build of vctool.exe and the stand-in service into $build"
VC_WINDOWS_BUILD_DIR="$build" vc_timeout 1500 "$VC_ROOT/scripts/build-windows" \
    --target vctool vc_standin vc_msaa_probe vc_planted_dll vc_load_by_name
exe="$build/vctool.exe"

# Only Windows' known DLLs, which Windows takes from the system folder whatever the program's
# folder holds: these are loaded before the program's first line, before it can narrow the search
# (msvcrt.dll is the system's C runtime; ole32.dll for Windows Imaging Component, which decodes the
# window's face). comctl32, oleacc and oleaut32 are no known DLLs: loaded at run time, from the
# system folder, with the tooltips and when a screen reader first asks for the window.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print toupper($3)}' | sort)
for dll in $dlls; do
    case "$dll" in
    ADVAPI32.DLL | GDI32.DLL | KERNEL32.DLL | MSVCRT.DLL | OLE32.DLL | USER32.DLL) ;;
    *) vc_log "vctool.exe imports $dll, which is not one of Windows' known DLLs"; exit 1 ;;
    esac
done
if [ -n "$(x86_64-w64-mingw32-nm "$exe" 2>/dev/null | head -1)" ]; then
    vc_log "vctool.exe is not stripped"
    exit 1
fi
# The manifest and the version resource are inside. (Read whole first: with pipefail, a grep -q
# that stops reading early fails the pipe when strings is still writing.)
texts=$(strings "$exe")
for text in requireAdministrator Microsoft.Windows.Common-Controls dpiAware PerMonitorV2; do
    grep -qF "$text" <<<"$texts" || { vc_log "vctool.exe: no '$text' in its manifest"; exit 1; }
done
texts=$(strings -el "$exe")
for text in "Korrimat Status Tool" "ProductVersion" "OriginalFilename"; do
    grep -qF "$text" <<<"$texts" || { vc_log "vctool.exe: no '$text' in its version"; exit 1; }
done
vc_log "vctool.exe: $(stat -c %s "$exe") bytes; imports $(echo $dlls | tr ' ' ',')"

# The program as a signed release ships it, signed with a throwaway key: the whole run uses it.
out="$VC_ROOT/build/wine-e2e"
mkdir -p "$out"
vc_throwaway_signing_key "$out/key"
SOURCE_DATE_EPOCH=$(vc_source_date) VC_SIGN_PFX="$out/key/sign.pfx" \
    VC_SIGN_PASSWORD_FILE="$out/key/sign.password" vc_sign_file "$exe" "$out/signed/vctool.exe"
osslsigncode verify -CAfile "$out/key/ca.pem" -in "$out/signed/vctool.exe" >"$out/verify.log" 2>&1 ||
    { cat "$out/verify.log"; vc_log "the signed vctool.exe does not verify"; exit 1; }
vc_log "signed with a throwaway key ($(stat -c %s "$out/signed/vctool.exe") bytes); the run uses it"

VC_E2E_TOOL="$out/signed/vctool.exe" vc_timeout 900 bash "$VC_ROOT/tests/windows-e2e/wine-e2e.sh" \
    "$build" "$out"
