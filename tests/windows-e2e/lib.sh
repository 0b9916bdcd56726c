# What both Windows end-to-end tests ask of Wine: its own tools, quiet and each with a time
# limit, the service's state and registry values as they print them, and the MSAA probe ($PROBE,
# set by the test). Source it after scripts/lib/wine.sh.

# Output to files or variables only: a Wine program's pipe can be held open by the services it
# starts.
wn() { vc_wine_run 60 "$@" 2>/dev/null; }
SERVICE_KEY='HKLM\SYSTEM\CurrentControlSet\Services\ParlavoVC'
service_state() { wn sc query ParlavoVC | awk '/STATE/ {print $3}' || true; }
state_is() { [ "$(service_state)" = "$1" ]; }
service_gone() { ! wn sc query ParlavoVC | grep -q STATE; }
# reg_value KEY NAME: the data of one value, as reg prints it; nothing when it is not there.
reg_value() {
    wn reg query "$1" /v "$2" | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]*/, ""); print }' ||
        true
}
# service_value NAME: the same of the service's key.
service_value() { reg_value "$SERVICE_KEY" "$1"; }
# probe VERB [ARGS...]: the MSAA probe, reading the tool's window.
probe() { vc_wine_run 60 "$PROBE" "$1" "$VC_WINDOW_TITLE" "${@:2}" 2>/dev/null; }
