# The Windows release zip. Source it after common.sh; do not run it.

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

# vc_windows_zip BUILD_DIR: packs BUILD_DIR/vctool.exe, the shipped language files and the install
# text into BUILD_DIR/VCTool-<version>-win64.zip and prints its path. The same files give the same
# bytes: names in a fixed order, every file's time the source date, fixed modes, no directory
# entries, no extra attributes (owner, access times), times read in UTC.
vc_windows_zip() {
    local dir="$1"
    local version name work date
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    [ -n "$version" ] || { vc_log "no project version in $dir/CMakeCache.txt"; return 1; }
    [ -f "$dir/vctool.exe" ] || { vc_log "no $dir/vctool.exe to pack"; return 1; }
    name="VCTool-$version-win64"
    work="$dir/release"
    date=$(vc_source_date)
    rm -rf "$work" "$dir/$name.zip"
    mkdir -p "$work/$name/lang"
    cp "$dir/vctool.exe" "$work/$name/"
    cp "$VC_ROOT"/lang/*.txt "$work/$name/lang/"
    vc_install_text >"$work/$name/INSTALL.txt"
    [ -s "$work/$name/INSTALL.txt" ] || { vc_log "README.md has no 'Installing on Windows'"; return 1; }
    chmod 644 "$work/$name"/* "$work/$name"/lang/*
    find "$work/$name" -exec touch -d "@$date" {} +
    (cd "$work" && find "$name" -type f | LC_ALL=C sort |
        TZ=UTC zip -X -D -q -9 -@ "../$name.zip")
    rm -rf "$work"
    echo "$dir/$name.zip"
}
