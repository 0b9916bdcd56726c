# Authenticode signing of the release, with osslsigncode. Source it after common.sh and
# release.sh; do not run it.
#
# A release is signed when a key is given in the environment:
#   VC_SIGN_PFX            a PKCS#12 (.pfx) file holding the code-signing certificate and its key
#   VC_SIGN_KEY            or: a private key file (PEM or DER), or a PKCS#11 URI of a key in a
#                          token (a publicly trusted code-signing key lives in hardware) ...
#   VC_SIGN_CERT           ... and its certificate file, with the chain (PEM)
#   VC_SIGN_PKCS11_MODULE  with a PKCS#11 URI: the token's PKCS#11 library
#   VC_SIGN_PASSWORD_FILE  the file that holds the password (or the token's PIN), nothing else
#                          but a line end after it, or
#   VC_SIGN_PASSWORD       the password itself (handed over through a pipe, never on a command
#                          line, where other users could read it, nor in a file)
#   VC_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server: without one a signature stops being
#                          trusted once the certificate expires. Its answer holds the server's
#                          time, so a time-stamped release differs from build to build.
# The signing time is the source date (SOURCE_DATE_EPOCH), so the same source, RSA key and
# signer give the same signed bytes (ECDSA signs with a fresh random number each time). Whatever
# the key, the signed program less its signature is the unsigned build, byte for byte: that is
# what anyone can check. Signers of different versions sign differently: the version is printed with
# every signature.

# Whether a key has been given.
vc_signing_configured() {
    [ -n "${VC_SIGN_PFX:-}" ] || { [ -n "${VC_SIGN_KEY:-}" ] && [ -n "${VC_SIGN_CERT:-}" ]; }
}

# Fails, saying why, when signing settings are given without a key to sign with (a key without
# its certificate, say): the release would otherwise come out unsigned as if none were meant.
vc_signing_complete() {
    vc_signing_configured && return 0
    local name
    for name in "${!VC_SIGN_@}"; do
        if [ -n "${!name}" ]; then
            vc_log "$name is set, but no key to sign with: VC_SIGN_PFX, or VC_SIGN_KEY and VC_SIGN_CERT"
            return 1
        fi
    done
}

# The signer and its version, for the record.
vc_signer_version() {
    osslsigncode --version 2>/dev/null | head -1 | sed 's/, using:$//'
}

# vc_sign_file IN OUT: signs IN (an exe or an MSI) into OUT with the configured key.
vc_sign_file() {
    local in="$1" out="$2"
    vc_ensure_packages osslsigncode
    local args=(sign -h sha256 -n "Korrimat Status Tool" -time "$(vc_source_date)")
    if [ -n "${VC_SIGN_PFX:-}" ]; then
        [ -f "$VC_SIGN_PFX" ] || { vc_log "VC_SIGN_PFX: no file $VC_SIGN_PFX"; return 1; }
        args+=(-pkcs12 "$VC_SIGN_PFX")
    else
        [ -f "$VC_SIGN_CERT" ] || { vc_log "VC_SIGN_CERT: no file $VC_SIGN_CERT"; return 1; }
        case "$VC_SIGN_KEY" in
        *pin-value=*)
            # It would be on the signer's command line, where every user can read it.
            vc_log "VC_SIGN_KEY: give the token's PIN in VC_SIGN_PASSWORD_FILE, not in the URI"
            return 1
            ;;
        esac
        args+=(-certs "$VC_SIGN_CERT" -key "$VC_SIGN_KEY")
        if [ -n "${VC_SIGN_PKCS11_MODULE:-}" ]; then
            args+=(-pkcs11module "$VC_SIGN_PKCS11_MODULE")
        else
            [ -f "$VC_SIGN_KEY" ] || { vc_log "VC_SIGN_KEY: no file $VC_SIGN_KEY"; return 1; }
        fi
    fi
    if [ -n "${VC_SIGN_PASSWORD_FILE:-}" ]; then
        args+=(-readpass "$VC_SIGN_PASSWORD_FILE")
    elif [ -n "${VC_SIGN_PASSWORD:-}" ]; then
        args+=(-readpass /dev/stdin)
    fi
    if [ -n "${VC_SIGN_TIMESTAMP_URL:-}" ]; then
        args+=(-ts "$VC_SIGN_TIMESTAMP_URL")
    fi
    mkdir -p "$(dirname "$out")"
    rm -f "$out"
    local rc=0
    if [ -z "${VC_SIGN_PASSWORD_FILE:-}" ] && [ -n "${VC_SIGN_PASSWORD:-}" ]; then
        printf '%s\n' "$VC_SIGN_PASSWORD" |
            osslsigncode "${args[@]}" -in "$in" -out "$out" >"$out.log" 2>&1 || rc=$?
    else
        osslsigncode "${args[@]}" -in "$in" -out "$out" </dev/null >"$out.log" 2>&1 || rc=$?
    fi
    if [ $rc -ne 0 ]; then
        cat "$out.log" >&2
        vc_log "signing $(basename "$in") failed"
        rm -f "$out" "$out.log"
        return 1
    fi
    rm -f "$out.log"
}

# vc_throwaway_signing_key DIR: for tests only. Makes a certificate authority and a code-signing
# certificate it issued in DIR: ca.pem (to verify against), sign.pfx (password in
# sign.password), and sign.key with sign.pem for the key-and-certificate form.
vc_throwaway_signing_key() {
    local dir="$1"
    vc_ensure_packages openssl
    mkdir -p "$dir"
    (
        cd "$dir"
        umask 077
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
            -subj "/CN=VCTool Test CA" -addext basicConstraints=critical,CA:TRUE \
            -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr \
            -subj "/CN=VCTool Test Signer" 2>/dev/null
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
            >sign.ext
        openssl x509 -req -in sign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
            -extfile sign.ext -out sign.pem 2>/dev/null
        printf 'throwaway\n' >sign.password
        openssl pkcs12 -export -out sign.pfx -inkey sign.key -in sign.pem -certfile ca.pem \
            -passout file:sign.password 2>/dev/null
    )
    [ -s "$dir/sign.pfx" ] || { vc_log "could not make a throwaway signing key in $dir"; return 1; }
}
