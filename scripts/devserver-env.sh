# Sourced by the demo and screenshot scripts: starts quillon-devserver on free
# loopback ports in $work/server and writes a settings file for it,
# $work/quillon_unicode.ini, with the demo account remembered for automatic
# sign-in. Stops the server when the calling script ends or is interrupted.

server_pid=""
stop_devserver() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
    fi
}

# start_devserver [more devserver options...]
start_devserver() {
    build/tools/devserver/quillon-devserver --data "$work/server" --dispatch-port 0 --https-port 0 \
        "$@" >"$work/ready" 2>"$work/devserver.log" <&- &
    server_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^READY' "$work/ready" 2>/dev/null && break
        sleep 0.1
    done
    ready=$(grep '^READY' "$work/ready") || { echo "devserver did not start"; cat "$work/devserver.log"; return 1; }
    echo "devserver: $ready"
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$ready"; }

# write_settings ACCOUNT PASSWORD [extra INI lines for CONFIG...]
write_settings() {
    local account=$1 password=$2
    shift 2
    cat >"$work/quillon_unicode.ini" <<INI
[CONFIG]
NS_HOST=127.0.0.1
NS_PORT=$(field dispatch)
NEXUS_URL=$(field nexus)
CA_FILE=$(field ca)
NOTI_LOGIN_AUTO=1
$(printf '%s\n' "$@")
INI
    # The password is remembered the way the sign-in form does it: scrambled
    # for this machine.
    build/tools/demo/quillon-demo --settings "$work/quillon_unicode.ini" --remember \
        --account "$account" --password - <<<"$password" >/dev/null
}
