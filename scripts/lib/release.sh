# The Windows release: the program, signed when a key is given, and the zip. Source it after
# common.sh; do not run it.

# The date the release's files carry: the commit's, or SOURCE_DATE_EPOCH when it is set. A copy of
# the source without its history gets 1980-01-01, the first date a zip can hold.
vc_source_date() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    else
        git -C "$VC_ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800
    fi
}

# The install text: the README's "Installing on Windows" section as plain text (no heading marks,
# no code quotes), with Windows line ends.
vc_install_text() {
    awk '/^### Installing on Windows/ {on = 1} on && /^##/ && !/^### Installing on Windows/ {exit}
         on' "$VC_ROOT/README.md" |
        sed -e '1s/^### /VCTool: /' -e 's/`//g' -e 's/$/\r/'
}

# vc_windows_zip BUILD_DIR [EXE [OUT_DIR]]: packs EXE (BUILD_DIR/vctool.exe unless given), the
# shipped language files and the install text into OUT_DIR/VCTool-<version>-win64.zip (OUT_DIR is
# BUILD_DIR unless given) and prints its path. The same files give the same bytes: names in a fixed order, every file's time the source
# date, fixed modes, no directory entries, no extra attributes (owner, access times), times read
# in UTC.
vc_windows_zip() {
    local dir="$1" exe="${2:-$1/vctool.exe}" out="${3:-$1}"
    local version name work date
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    [ -n "$version" ] || { vc_log "no project version in $dir/CMakeCache.txt"; return 1; }
    [ -f "$exe" ] || { vc_log "no $exe to pack"; return 1; }
    name="VCTool-$version-win64"
    work="$out/release"
    date=$(vc_source_date)
    rm -rf "$work" "$out/$name.zip"
    mkdir -p "$work/$name/lang"
    cp "$exe" "$work/$name/vctool.exe"
    cp "$VC_ROOT"/lang/*.txt "$work/$name/lang/"
    vc_install_text >"$work/$name/INSTALL.txt"
    [ -s "$work/$name/INSTALL.txt" ] || { vc_log "README.md has no 'Installing on Windows'"; return 1; }
    chmod 644 "$work/$name"/* "$work/$name"/lang/*
    find "$work/$name" -exec touch -d "@$date" {} +
    (cd "$work" && find "$name" -type f | LC_ALL=C sort |
        TZ=UTC zip -X -D -q -9 -@ "../$name.zip")
    rm -rf "$work"
    echo "$out/$name.zip"
}

# vc_windows_release BUILD_DIR [OUT_DIR]: the release from a built tree, into OUT_DIR (BUILD_DIR
# unless given). With a signing key (signing.sh) vctool.exe is signed into OUT_DIR/signed/ first,
# and the zip carries that one; without one, the release is unsigned, and says so. Prints the
# zip's path.
vc_windows_release() {
    local dir="$1" out="${2:-$1}" exe="$1/vctool.exe"
    mkdir -p "$out"
    rm -rf "$out/signed"
    if vc_signing_configured; then
        vc_sign_file "$exe" "$out/signed/vctool.exe" || return 1
        exe="$out/signed/vctool.exe"
        vc_log "signed: $exe ($(stat -c %s "$exe") bytes) by $(vc_signer_version)"
    else
        vc_log "unsigned release: no signing key given (VC_SIGN_PFX, or VC_SIGN_KEY and VC_SIGN_CERT)"
    fi
    vc_windows_zip "$dir" "$exe" "$out"
}
