#!/usr/bin/env bash
# The installer end to end, as an administrator deploys it: the release MSI installed quietly into
# a fresh Wine prefix; the tool started from the Start menu shortcut's target, and Start pressed
# through MSAA with the stand-in service bundled as PVVoIPService.exe; an older package refused
# over it; a quiet uninstall; the older package removed as an upgrade removes it, then replaced by
# the release, which is removed again.
# Checked with msiexec's exit codes and logs, Wine's sc and reg, and the shortcut as the shell
# reads it (vc_shortcut_probe.exe). Logs land in ARTEFACT_DIR.
# Usage: wine-msi-e2e.sh BUILD_DIR ARTEFACT_DIR RELEASE_MSI OLDER_MSI
#   RELEASE_MSI carries the stand-in service and an XML file as the service's files; OLDER_MSI is
#   the same package under a lower version.
#   VC_E2E_TOOL   the vctool.exe that both packages carry (BUILD_DIR's unless given)
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$VC_ROOT/scripts/lib/wine.sh"
source "$VC_ROOT/tests/linux-e2e/lib.sh"
source "$VC_ROOT/tests/windows-e2e/lib.sh"

BUILD=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
RELEASE_MSI=$(realpath "$3")
OLDER_MSI=$(realpath "$4")
VCTOOL=${VC_E2E_TOOL:-$BUILD/vctool.exe}
STANDIN=$BUILD/tests/windows/vc_standin.exe
PROBE=$BUILD/tests/windows-e2e/vc_msaa_probe.exe
SHORTCUT_PROBE=$BUILD/tests/windows-e2e/vc_shortcut_probe.exe
for f in "$RELEASE_MSI" "$OLDER_MSI" "$VCTOOL" "$STANDIN" "$PROBE" "$SHORTCUT_PROBE"; do
    [ -f "$f" ] || { vc_log "missing $f: build the Windows targets and the packages first"; exit 1; }
done
rm -f "$OUT"/*.log "$OUT"/*.txt "$OUT"/*.png

vc_wine_env "$OUT/prefix"
TOOL_PID=
FAILED=
# A command that fails outside a check (in the helpers, say) ends the run too: name it then.
set -E
STOPPED_AT=
trap 'STOPPED_AT="${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND"' ERR
cleanup() {
    local rc=$?
    if [ "$rc" -ne 0 ] && [ -z "$FAILED" ]; then
        e2e_log "FAIL - stopped (exit $rc) at ${STOPPED_AT:-an interruption}"
    fi
    if [ -n "$TOOL_PID" ]; then kill "$TOOL_PID" 2>/dev/null || true; fi
    vc_wine_stop
    # The prefix is about 700 MB; keep it only when asked to.
    if [ -z "${VC_KEEP_PREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ok() { e2e_log "ok - $*"; }
fail() {
    FAILED=1
    e2e_log "FAIL - $*"
    screenshot "$OUT/failure.png" || true
    e2e_log "screen saved: $OUT/failure.png; msiexec's logs and the tool's output in $OUT"
    exit 1
}

key_exists() { wn reg query "$1" >/dev/null; }
# unix_path 'C:\a\b': where Wine keeps that path.
unix_path() {
    local p="${1#[Cc]:\\}"
    printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}
# msi_property PACKAGE NAME: a property of a package, as msiinfo reads it.
msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name {print $2}' ||
        true
}
# msiexec_quiet /i|/x PACKAGE NAME [PROPERTY=VALUE...]: msiexec on C:\PACKAGE with no user
# interface, logged to OUT/NAME.log; prints its exit code. Wine passes on the low byte of
# msiexec's: 1603 (a fatal error, such as a launch condition that fails) shows as 67.
msiexec_quiet() {
    local rc=0
    vc_timeout 180 wine msiexec "$1" "C:\\$2" /qn /l*v "C:\\$3.log" "${@:4}" >>"$OUT/msiexec.out" 2>&1 || rc=$?
    if [ -f "$WINEPREFIX/drive_c/$3.log" ]; then tr -d '\r' <"$WINEPREFIX/drive_c/$3.log" >"$OUT/$3.log"; fi
    echo "$rc"
}
# A product code as Windows Installer writes it in its registry keys: each of the first three
# groups reversed, then each byte's two digits swapped.
squashed() {
    local g="${1//[\{\}-]/}" out="" i
    for i in 7 6 5 4 3 2 1 0 11 10 9 8 15 14 13 12; do out+="${g:i:1}"; done
    for i in 16 18 20 22 24 26 28 30; do out+="${g:i+1:1}${g:i:1}"; done
    echo "$out"
}
# The value of a Windows Installer property as a log records it.
logged_property() {
    awk -v p="Property(S): $2 = " 'index($0, p) == 1 { print substr($0, length(p) + 1); exit }' \
        "$OUT/$1.log"
}

UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
RELEASE_CODE=$(msi_property "$RELEASE_MSI" ProductCode)
OLDER_CODE=$(msi_property "$OLDER_MSI" ProductCode)
[ -n "$RELEASE_CODE" ] && [ -n "$OLDER_CODE" ] || fail "no product code in the packages"
[ "$RELEASE_CODE" != "$OLDER_CODE" ] || fail "the older package has the release's product code"
INSTALL_WIN='C:\Program Files\Korrimat Tool'
INSTALL=$(unix_path "$INSTALL_WIN")
SHIPPED=(vctool.exe PVVoIPService.exe QuorlaVoIP.xml)
for f in "$VC_ROOT"/lang/*.txt; do SHIPPED+=("lang/$(basename "$f")"); done

# --- A fresh Windows, and the packages on its C: -------------------------------------------------
vc_xvfb_start || fail "no X server"
vc_log "fresh Wine prefix in $WINEPREFIX"
vc_wine_start
cp "$RELEASE_MSI" "$WINEPREFIX/drive_c/release.msi"
cp "$OLDER_MSI" "$WINEPREFIX/drive_c/older.msi"
e2e_log "X server on $DISPLAY; release $RELEASE_CODE, older $OLDER_CODE"

# --- A quiet install: the files, the shortcut, Apps and Features ---------------------------------
rc=$(msiexec_quiet /i release.msi 01-install)
[ "$rc" = 0 ] || fail "msiexec /i /qn exited $rc (see $OUT/01-install.log)"
ok "msiexec /i release.msi /qn: exit 0, no question asked"
[ "$(logged_property 01-install ALLUSERS)" = 1 ] || fail "not installed per machine (ALLUSERS)"
for f in "${SHIPPED[@]}"; do [ -f "$INSTALL/$f" ] || fail "not installed: $INSTALL_WIN\\$f"; done
cmp -s "$VCTOOL" "$INSTALL/vctool.exe" || fail "the installed vctool.exe is not the one packed"
cmp -s "$STANDIN" "$INSTALL/PVVoIPService.exe" ||
    fail "the installed PVVoIPService.exe is not the packager's"
for f in "$VC_ROOT"/lang/*.txt; do
    cmp -s "$f" "$INSTALL/lang/$(basename "$f")" || fail "lang/$(basename "$f") differs from the source's"
done
ok "per machine into $INSTALL_WIN: vctool.exe, the service's two files beside it, lang/*.txt, byte for byte"

ARP="$UNINSTALL\\$RELEASE_CODE"
version=$(msi_property "$RELEASE_MSI" ProductVersion)
for want in "DisplayName|Parlavo Voice Chat Server Tool" "DisplayVersion|$version" \
    "Publisher|Parlavo" "InstallLocation|$INSTALL_WIN\\" "NoModify|0x1"; do
    got=$(reg_value "$ARP" "${want%%|*}")
    [ "$got" = "${want#*|}" ] || fail "Apps and Features: ${want%%|*} is '$got', not '${want#*|}'"
done
ok "Apps and Features: name, version $version, publisher Parlavo, install location, no Change"
# Windows shows the icon that the package names in ARPPRODUCTICON (Windows writes it as
# DisplayIcon; Wine records it with the product's registration).
icon_win=$(reg_value "HKLM\\Software\\Classes\\Installer\\Products\\$(squashed "$RELEASE_CODE")" ProductIcon)
[ -n "$icon_win" ] || fail "no product icon registered"
cmp -s "$(unix_path "$icon_win")" "$VC_ROOT/assets/app.ico" ||
    fail "the product's icon $icon_win is not assets/app.ico"
ok "the product's icon is the tool's (assets/app.ico): $icon_win"

# The Start menu: Windows Installer's ProgramMenuFolder. (A per-machine package's is the common
# one on Windows; Wine 8 gives the user's. Either is a "Start Menu\Programs" folder.)
menu_win=$(logged_property 01-install ProgramMenuFolder)
case "$menu_win" in
*'\Start Menu\Programs\') ;;
*) fail "ProgramMenuFolder is '$menu_win'" ;;
esac
LINK_WIN="${menu_win}Korrimat Status Tool.lnk"
LINK=$(unix_path "$LINK_WIN")
[ -f "$LINK" ] || fail "no shortcut at $LINK_WIN"
vc_timeout 60 wine "$SHORTCUT_PROBE" "$LINK_WIN" >"$OUT/shortcut.txt" 2>/dev/null ||
    fail "the shell could not read the shortcut: $(cat "$OUT/shortcut.txt")"
target=$(sed -n 's/^target //p' "$OUT/shortcut.txt")
[ "$target" = "$INSTALL_WIN\\vctool.exe" ] || fail "the shortcut's target is '$target'"
grep -qxF "folder $INSTALL_WIN\\" "$OUT/shortcut.txt" ||
    fail "the shortcut's working folder: $(grep ^folder "$OUT/shortcut.txt")"
shortcut_icon=$(sed -n 's/^icon //p' "$OUT/shortcut.txt")
cmp -s "$(unix_path "${shortcut_icon%,*}")" "$VC_ROOT/assets/app.ico" ||
    fail "the shortcut's icon '$shortcut_icon' is not assets/app.ico"
ok "Start menu: 'Korrimat Status Tool' runs $target in its folder, with the tool's icon"
# A plain shortcut, not an advertised one, which Windows Installer checks (and may repair from
# the package) at each start. Wine 8 writes both kinds alike, so ask the package.
msiinfo export "$RELEASE_MSI" Shortcut | tr -d '\r' >"$OUT/shortcut-table.txt" || true
awk -F'\t' '$1 == "StartMenu" && $5 == "[#vctool.exe]" {found = 1} END {exit !found}' \
    "$OUT/shortcut-table.txt" ||
    fail "the Start menu shortcut is advertised (its target: $(awk -F'\t' '$1 == "StartMenu" {print $5}' "$OUT/shortcut-table.txt"))"
ok "the shortcut is a plain one, to the file"

# --- The installed tool, from the shortcut's target: Start runs the bundled service --------------
wn reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
wine "$target" >>"$OUT/vctool.log" 2>&1 &
TOOL_PID=$!
wait_until 30 window_named "$TOOL_PID" "$VC_WINDOW_TITLE" || fail "the installed tool's window did not appear"
ok "the tool started from the shortcut's target"
probe press Start >"$OUT/msaa-press-start.txt" || fail "pressing Start: $(cat "$OUT/msaa-press-start.txt")"
if ! wait_until 20 state_is 4; then
    # The likeliest cause: the tool refused the folder, and says why in its "Parlavo" box.
    vc_timeout 60 wine "$PROBE" box Parlavo >"$OUT/refused.txt" 2>/dev/null || true
    fail "Start pressed through MSAA: state '$(service_state)'; the tool says: $(tr '\n' ' ' <"$OUT/refused.txt")"
fi
path=$(service_value ImagePath)
[ "$path" = "\"$INSTALL_WIN\\PVVoIPService.exe\"" ] || fail "the service's program: $path"
ok "Start pressed through MSAA: the service installed from Program Files runs (sc query: RUNNING)"
probe press Close >"$OUT/msaa-press-close.txt" || true
wait_until 15 bash -c "! kill -0 $TOOL_PID 2>/dev/null" || fail "Close did not end the tool"
wait "$TOOL_PID" 2>/dev/null || true
TOOL_PID=

# --- An older package over the newer: refused, nothing changed -----------------------------------
rc=$(msiexec_quiet /i older.msi 02-older-over-newer)
[ "$rc" = 67 ] || fail "the older package over the newer: exit $rc, not 1603 (67 under Wine)"
[ "$(logged_property 02-older-over-newer WIX_DOWNGRADE_DETECTED)" = "$RELEASE_CODE" ] ||
    fail "the older package did not see the newer one (WIX_DOWNGRADE_DETECTED)"
key_exists "$UNINSTALL\\$OLDER_CODE" && fail "the older package registered itself over the newer"
[ "$(reg_value "$ARP" DisplayVersion)" = "$version" ] || fail "the newer entry changed"
cmp -s "$VCTOOL" "$INSTALL/vctool.exe" || fail "the older package changed vctool.exe"
state_is 4 || fail "the refused package touched the service: state '$(service_state)'"
ok "older over newer: refused with 1603 (it found $RELEASE_CODE); files, entry and service untouched"
# Opened with a double click (the whole user interface), it says why in a box.
# (The box may belong to another process than the one started: look for any new window.)
shown_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort || true; }
before=$(shown_windows)
new_window() { comm -13 <(echo "$before") <(shown_windows) | head -1 | grep .; }
wine msiexec /i 'C:\older.msi' >>"$OUT/msiexec.out" 2>&1 &
MSIEXEC_PID=$!
wait_until 30 new_window || fail "no box from the older package opened by hand"
BOX=$(new_window || true)
title=$(xdotool getwindowname "$BOX" || true)
vc_timeout 60 wine "$PROBE" box "$title" >"$OUT/older-box.txt" 2>/dev/null || true
grep -qF "A newer version of Parlavo Voice Chat Server Tool is already installed." "$OUT/older-box.txt" ||
    fail "the older package's box ('$title') says: $(tr '\n' ' ' <"$OUT/older-box.txt")"
screenshot "$OUT/older-over-newer.png"
xdotool windowfocus --sync "$BOX" key --clearmodifiers Return
wait_until 15 bash -c "! kill -0 $MSIEXEC_PID 2>/dev/null" || fail "msiexec did not end after its box"
rc=0
wait "$MSIEXEC_PID" || rc=$?
[ "$rc" = 67 ] || fail "the older package opened by hand exited $rc"
key_exists "$UNINSTALL\\$OLDER_CODE" && fail "the older package opened by hand registered itself"
ok "opened by hand, the older package says so in a box ('$title'); nothing installed"

# --- A quiet uninstall: everything of the package goes, nothing of the user's --------------------
user_lang='C:\users\Public\Parlavo Languages'
mkdir -p "$(unix_path "$user_lang")"
cp "$VC_ROOT/lang/French.txt" "$(unix_path "$user_lang")/"
wn reg add 'HKCU\Software\Parlavo\Options' /v LFOLDER /d "$user_lang" /f >/dev/null
wn reg add 'HKCU\Software\Parlavo\Options' /v Language /d French /f >/dev/null
rc=$(msiexec_quiet /x release.msi 03-uninstall)
[ "$rc" = 0 ] || fail "msiexec /x /qn exited $rc (see $OUT/03-uninstall.log)"
ok "msiexec /x release.msi /qn: exit 0"
service_gone || fail "the service outlived the uninstall: state '$(service_state)'"
ok "the running service was stopped and deleted"
[ -e "$INSTALL" ] && fail "the folder is still there: $(find "$INSTALL" | tr '\n' ' ')"
[ -e "$LINK" ] && fail "the shortcut is still there"
key_exists "$ARP" && fail "the entry in Apps and Features is still there"
ok "the folder, the shortcut and the entry in Apps and Features are gone"
[ "$(reg_value 'HKCU\Software\Parlavo\Options' LFOLDER)" = "$user_lang" ] &&
    [ "$(reg_value 'HKCU\Software\Parlavo\Options' Language)" = French ] ||
    fail "the user's settings went with the package"
[ -f "$(unix_path "$user_lang")/French.txt" ] || fail "the user's language folder went with the package"
ok "the user's settings and language folder stay"

# --- An upgrade: the older package removed, the service stopped but kept -----------------------
# older_with_service: the older package installed, and the service created from its folder and
# running, as the tool creates it (it did so above): the bundled program, quoted, started at boot.
older_with_service() {
    rc=$(msiexec_quiet /i older.msi "$1")
    [ "$rc" = 0 ] || fail "installing the older package: exit $rc (see $OUT/$1.log)"
    wn sc create ParlavoVC binPath= "\"$INSTALL_WIN\\PVVoIPService.exe\"" start= auto >/dev/null ||
        fail "sc create"
    wn sc start ParlavoVC >/dev/null || fail "sc start"
    wait_until 20 state_is 4 || fail "the service from the older package did not run: '$(service_state)'"
}
older_with_service 04-older
# Windows' RemoveExistingProducts removes the older product with UPGRADINGPRODUCTCODE set to the
# newer one's; Wine 8's sets nothing (below), so this is that removal, done by hand.
rc=$(msiexec_quiet /x older.msi 05-older-removed-by-upgrade "UPGRADINGPRODUCTCODE=$RELEASE_CODE")
[ "$rc" = 0 ] || fail "removing the older package for an upgrade: exit $rc"
key_exists "$UNINSTALL\\$OLDER_CODE" && fail "the older package is still registered"
state_is 1 || fail "the service after the older package's removal for an upgrade: state '$(service_state)', not 1 STOPPED"
ok "removed for an upgrade, the older package stops the service (its program may be replaced) and keeps it"
wn sc delete ParlavoVC >/dev/null || fail "sc delete"
wait_until 20 service_gone || fail "sc delete left the service"

older_with_service 06-older-again
rc=$(msiexec_quiet /i release.msi 07-upgrade)
[ "$rc" = 0 ] || fail "the release over the older package: exit $rc (see $OUT/07-upgrade.log)"
[ "$(logged_property 07-upgrade WIX_UPGRADE_DETECTED)" = "$OLDER_CODE" ] ||
    fail "the release did not find the older package (WIX_UPGRADE_DETECTED)"
key_exists "$UNINSTALL\\$OLDER_CODE" && fail "the older package is still installed beside the release"
[ "$(reg_value "$ARP" DisplayVersion)" = "$version" ] || fail "the release is not installed after the upgrade"
cmp -s "$VCTOOL" "$INSTALL/vctool.exe" || fail "vctool.exe is not the release's after the upgrade"
ok "newer over older: the older package removed, the release in its place"
if [ -n "${VC_CONFORMANCE_STRICT:-}" ]; then
    state_is 1 || fail "the service after the upgrade: state '$(service_state)', not 1 STOPPED"
    ok "the upgrade kept the service"
else
    e2e_log "skip - the service after the upgrade (state '$(service_state)'): Wine 8's RemoveExistingProducts does not set UPGRADINGPRODUCTCODE, so the older package removes the service as in an uninstall; VC_CONFORMANCE_STRICT=1 checks it"
fi

# --- An uninstall leaves a file the user put in the folder ---------------------------------------
printf 'Spanish\r\n' >"$INSTALL/lang/Spanish.txt"
rc=$(msiexec_quiet /x release.msi 08-uninstall-again)
[ "$rc" = 0 ] || fail "the second uninstall exited $rc"
[ -f "$INSTALL/lang/Spanish.txt" ] || fail "the uninstall removed a language file the user added"
for f in "${SHIPPED[@]}"; do [ -e "$INSTALL/$f" ] && fail "left behind: $f"; done
service_gone || fail "the service outlived the second uninstall"
ok "uninstall: the package's files and the service gone, the user's lang/Spanish.txt kept"

e2e_log "all checks passed; logs in $OUT"
