# The Windows release: the program, signed when a key is given, the zip and the installer (MSI).
# Source it after common.sh; do not run it.

# What packing the release needs: zip for the zip; wixl and msibuild (msitools) build the MSI, and
# python3 runs installer/stamp.py, which fixes its codes and times.
VC_RELEASE_PACKAGES=(zip wixl msitools python3)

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
        TZ=UTC zip -X -D -q -9 -@ "../$name.zip") ||
        { rm -rf "$work" "$out/$name.zip"; vc_log "zip could not pack $name.zip"; return 1; }
    rm -rf "$work"
    echo "$out/$name.zip"
}

# vc_windows_msi BUILD_DIR [EXE [OUT_DIR [VERSION]]]: builds OUT_DIR/VCTool-<version>-win64.msi
# from installer/VCTool.wxs with EXE (BUILD_DIR/vctool.exe unless given), the shipped language
# files and the icon, and prints its path. VERSION is the package's version (the project's unless
# given; the tests make an older package with it). With VC_SERVICE_FILES naming a folder, its
# PVVoIPService.exe and QuorlaVoIP.xml go in beside the tool.
#
# The same files give the same bytes: they are packed with the source date as their time; the
# product code is derived from the version, and installer/stamp.py puts a package code derived from
# the version and the package's contents, and the source date, in the summary information, where
# wixl writes a random code and the time of the build.
vc_windows_msi() {
    local dir="$1" exe="${2:-$1/vctool.exe}" out="${3:-$1}" version="${4:-}"
    local project name work files date service=no product_code
    project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    [ -n "$project" ] || { vc_log "no project version in $dir/CMakeCache.txt"; return 1; }
    version="${version:-$project}"
    [ -f "$exe" ] || { vc_log "no $exe to pack"; return 1; }
    local wxs="$VC_ROOT/installer/VCTool.wxs" stamp="$VC_ROOT/installer/stamp.py"
    name="VCTool-$version-win64"
    work="$out/msi-work"
    files="$work/files"
    date=$(vc_source_date)
    rm -rf "$work" "$out/$name.msi"
    mkdir -p "$files/lang"
    cp "$exe" "$files/vctool.exe"
    cp "$VC_ROOT/assets/app.ico" "$files/app.ico"
    local txt
    for txt in "$VC_ROOT"/lang/*.txt; do
        grep -qF "Source=\"lang/$(basename "$txt")\"" "$wxs" ||
            { vc_log "lang/$(basename "$txt") is not in installer/VCTool.wxs: give it a component there"; return 1; }
        cp "$txt" "$files/lang/"
    done
    if [ -n "${VC_SERVICE_FILES:-}" ]; then
        local f
        for f in PVVoIPService.exe QuorlaVoIP.xml; do
            [ -f "$VC_SERVICE_FILES/$f" ] ||
                { vc_log "VC_SERVICE_FILES: no $f in $VC_SERVICE_FILES"; return 1; }
            cp "$VC_SERVICE_FILES/$f" "$files/$f"
        done
        service=yes
    fi
    chmod 644 "$files"/* "$files"/lang/*
    find "$files" -exec touch -d "@$date" {} +
    product_code=$(python3 "$stamp" uuid "product $version") || return 1
    local msi="$work/$name.msi"
    # wixl finds the files named in the source in the folder it runs in.
    if ! (cd "$files" && TZ=UTC wixl -a x64 -D Version="$version" -D ProductCode="$product_code" \
        -D ServiceFiles="$service" -o "$msi" "$wxs") >"$work/wixl.log" 2>&1 ||
        [ -s "$work/wixl.log" ]; then
        cat "$work/wixl.log" >&2
        vc_log "wixl could not build $name.msi cleanly"
        return 1
    fi
    # What wixl cannot say. The shortcut points at the file itself (wixl makes every shortcut an
    # advertised one). vctool.exe carries its version, as a versioned file must, so that Windows
    # Installer replaces an older copy found in the folder and keeps no hash for it. Apps and
    # Features shows where the tool is (ARPINSTALLLOCATION, set once the folder is known). When a
    # newer version replaces this one, the service is stopped (its program may be replaced) but not
    # deleted: the folder stays, and the service starts again at boot or with Start.
    msibuild "$msi" \
        -q "UPDATE \`Shortcut\` SET \`Target\` = '[#vctool.exe]' WHERE \`Shortcut\` = 'StartMenu'" \
        -q "UPDATE \`File\` SET \`Version\` = '$project.0', \`Language\` = '1033' WHERE \`File\` = 'vctool.exe'" \
        -q "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'vctool.exe'" \
        -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')" \
        -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)" \
        -q "UPDATE \`InstallExecuteSequence\` SET \`Condition\` = 'VersionNT AND NOT UPGRADINGPRODUCTCODE' WHERE \`Action\` = 'DeleteServices'" \
        >"$work/msibuild.log" 2>&1 || { cat "$work/msibuild.log" >&2; vc_log "msibuild failed on $name.msi"; return 1; }
    python3 "$stamp" summary "$msi" "$version" "$date" || return 1
    mv "$msi" "$out/$name.msi" || return 1
    rm -rf "$work"
    echo "$out/$name.msi"
}

# vc_windows_release BUILD_DIR [OUT_DIR]: the release from a built tree, into OUT_DIR (BUILD_DIR
# unless given): the zip and the MSI, both carrying vctool.exe. With a signing key (signing.sh)
# vctool.exe is signed into OUT_DIR/signed/ first, both carry that one, and the MSI is signed too;
# without one, the release is unsigned, and says so. Prints the zip's path, then the MSI's.
vc_windows_release() {
    local dir="$1" out="${2:-$1}" exe="$1/vctool.exe"
    local zip msi version
    mkdir -p "$out"
    # Nothing of an earlier release left to be published by mistake if this one fails.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    rm -rf "$out/signed" "$out/VCTool-$version-win64.zip" "$out/VCTool-$version-win64.msi"
    vc_signing_complete || return 1
    if vc_signing_configured; then
        vc_sign_file "$exe" "$out/signed/vctool.exe" || return 1
        exe="$out/signed/vctool.exe"
        vc_log "signed: $exe ($(stat -c %s "$exe") bytes) by $(vc_signer_version)"
    else
        vc_log "unsigned release: no signing key given (VC_SIGN_PFX, or VC_SIGN_KEY and VC_SIGN_CERT)"
    fi
    zip=$(vc_windows_zip "$dir" "$exe" "$out") || return 1
    msi=$(vc_windows_msi "$dir" "$exe" "$out") || return 1
    if vc_signing_configured; then
        # No unsigned package left where the signed one belongs.
        vc_sign_file "$msi" "$msi.signed" || { rm -f "$msi"; return 1; }
        mv "$msi.signed" "$msi" || return 1
        vc_log "signed: $msi ($(stat -c %s "$msi") bytes)"
    fi
    printf '%s\n%s\n' "$zip" "$msi"
}
