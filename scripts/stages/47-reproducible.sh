#!/usr/bin/env bash
# The Windows release is reproducible: vctool.exe (and the zip and the MSI around it) built again
# from a copy of the source at another path, into another folder, is the same bytes as the release
# in build/windows. Also checks what makes that so: no time stamp in the PE header and no build
# path in the program; the source date, not the build's, in the MSI's summary information.
source "$(dirname "$0")/../lib/common.sh"
source "$VC_ROOT/scripts/lib/release.sh"
source "$VC_ROOT/scripts/lib/signing.sh"

vc_ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix libgtest-dev libgmock-dev \
    "${VC_RELEASE_PACKAGES[@]}" osslsigncode openssl

first="$VC_ROOT/build/windows"
vc_log "the release in $first"
VC_WINDOWS_BUILD_DIR="$first" vc_timeout 1500 "$VC_ROOT/scripts/build-windows" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/CMakeCache.txt")
zip_name="VCTool-$version-win64.zip"
msi_name="VCTool-$version-win64.msi"

# The copy: the working tree as it is (what the release was built from), without builds or history,
# at a path of another length. Built with the same source date, as a builder of a tagged release
# would be told to.
other="$VC_ROOT/build/reproducible"
rm -rf "$other"
copy="$other/another checkout/vctool-src"
mkdir -p "$copy"
tar -C "$VC_ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
trap 'rm -rf "$other"' EXIT
SOURCE_DATE_EPOCH=$(vc_source_date)
export SOURCE_DATE_EPOCH
# Another builder's machine, as far as one machine can play it: another time zone, locale and
# umask, and one job at a time.
vc_log "vctool.exe alone, from $copy into $other/out"
(umask 027 && TZ=Pacific/Chatham LC_ALL=C VC_JOBS=1 VC_WINDOWS_BUILD_DIR="$other/out" \
    vc_timeout 1500 "$copy/scripts/build-windows" --target vctool >/dev/null)
# The zip and the MSI, packed by the copy's own script from its own files; the MSI on the other
# builder's terms too.
second_zip=$(VC_ROOT="$copy" vc_windows_zip "$other/out")
second_msi=$(umask 027 && TZ=Pacific/Chatham LC_ALL=C VC_ROOT="$copy" vc_windows_msi "$other/out")

failed=0
report() {
    local name="$1" a="$2" b="$3"
    if cmp -s "$a" "$b"; then
        printf '  identical: %s  %s (%s bytes)\n' "$(sha256sum "$a" | cut -d' ' -f1)" "$name" \
            "$(stat -c %s "$a")"
    else
        printf '  DIFFERENT: %s\n    %s  %s\n    %s  %s\n' "$name" \
            "$(sha256sum "$a" | cut -d' ' -f1)" "$a" "$(sha256sum "$b" | cut -d' ' -f1)" "$b"
        { cmp -l "$a" "$b" || true; } | head -5 | sed 's/^/    byte (offset+1, octal): /'
        failed=1
    fi
}
vc_log "the two builds"
report vctool.exe "$first/vctool.exe" "$other/out/vctool.exe"
report "$zip_name" "$first/$zip_name" "$second_zip"
report "$msi_name" "$first/$msi_name" "$second_msi"

# Signed with a throwaway key: both builds, signed the same way, are the same bytes, and the
# signature verifies against the throwaway authority.
vc_log "both builds signed with a throwaway key, by $(vc_signer_version)"
vc_throwaway_signing_key "$other/key"
signed_a=$(VC_SIGN_PFX="$other/key/sign.pfx" VC_SIGN_PASSWORD_FILE="$other/key/sign.password" \
    vc_windows_release "$first" "$other/signed-first")
signed_b=$(VC_ROOT="$copy" VC_SIGN_PFX="$other/key/sign.pfx" \
    VC_SIGN_PASSWORD_FILE="$other/key/sign.password" vc_windows_release "$other/out" "$other/signed-second")
report "signed vctool.exe" "$other/signed-first/signed/vctool.exe" "$other/signed-second/signed/vctool.exe"
report "signed $zip_name" "$(sed -n 1p <<<"$signed_a")" "$(sed -n 1p <<<"$signed_b")"
signed_msi=$(sed -n 2p <<<"$signed_a")
report "signed $msi_name" "$signed_msi" "$(sed -n 2p <<<"$signed_b")"
for signed in "$other/signed-first/signed/vctool.exe" "$signed_msi"; do
    if osslsigncode verify -CAfile "$other/key/ca.pem" -in "$signed" >"$other/verify.log" 2>&1; then
        printf '  %s: the signature verifies against the throwaway authority\n' "$(basename "$signed")"
    else
        cat "$other/verify.log"
        printf '  %s: the signature does not verify\n' "$(basename "$signed")"
        failed=1
    fi
done
# What anyone can check without the key, and for any key (ECDSA signs differently each time, and
# a time-stamp holds the server's time): the signed program less its signature is the unsigned
# build. (Not so for the MSI: taking the signature's stream out of its compound file lays the
# file out anew.)
osslsigncode remove-signature -in "$other/signed-first/signed/vctool.exe" \
    -out "$other/unsigned.exe" >"$other/remove.log" 2>&1 || { cat "$other/remove.log"; failed=1; }
report "signed vctool.exe less its signature" "$other/unsigned.exe" "$first/vctool.exe"

# objdump prints the stamp in local time: read in UTC, a stamp of 0 is 1970.
stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$first/vctool.exe" |
    awk -F'\t+' '/^Time\/Date/ {print $2}')
case "$stamp" in
*1970*) printf '  PE time stamp: none (%s)\n' "$stamp" ;;
*) printf '  PE time stamp: %s\n' "$stamp"; failed=1 ;;
esac
# no_build_path WHAT FILE...: that none of the build's folders is named in the files.
no_build_path() {
    local what="$1" path found=0
    shift
    for path in "$VC_ROOT" "$copy" "$first" "$other/out"; do
        if grep -a -q -F "$path" "$@"; then
            printf '  build path in the %s: %s\n' "$what" "$path"
            found=1
        fi
    done
    [ $found -eq 0 ] && printf '  no build path in the %s\n' "$what"
    return $found
}
no_build_path program "$first/vctool.exe" "$other/out/vctool.exe" || failed=1
# The MSI's summary information: the source date, and a package code of its own (wixl would write
# the time of the build and a random code).
summary=$(python3 "$VC_ROOT/installer/stamp.py" show "$first/$msi_name") || failed=1
case "$summary" in
*" created $SOURCE_DATE_EPOCH, last saved $SOURCE_DATE_EPOCH") printf '  MSI summary: %s\n' "$summary" ;;
*) printf '  MSI summary not of the source date %s: %s\n' "$SOURCE_DATE_EPOCH" "$summary"; failed=1 ;;
esac
no_build_path MSI "$first/$msi_name" "$second_msi" || failed=1
exit $failed
