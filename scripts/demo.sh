#!/usr/bin/env bash
# Builds everything, starts the local devserver on free loopback ports and signs
# the demo account in to it, printing the protocol trace.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build

work=$(mktemp -d)
server_pid=""
cleanup() {
    local status=$?
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

build/tools/devserver/quillon-devserver --data "$work/server" --dispatch-port 0 --https-port 0 \
    >"$work/ready" 2>"$work/devserver.log" &
server_pid=$!
for _ in $(seq 1 100); do
    grep -q '^READY' "$work/ready" 2>/dev/null && break
    sleep 0.1
done
ready=$(grep '^READY' "$work/ready") || { echo "devserver did not start"; cat "$work/devserver.log"; exit 1; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$ready"; }
echo "devserver: $ready"

# The demo reads its own settings file, never the user's.
cat >"$work/quillon_unicode.ini" <<INI
[CONFIG]
NS_HOST=127.0.0.1
NS_PORT=$(field dispatch)
NEXUS_URL=$(field nexus)
CA_FILE=$(field ca)
INI

build/tools/demo/quillon-demo --settings "$work/quillon_unicode.ini" \
    --account "${QUILLON_DEMO_ACCOUNT:-demo@quillon.test}" --password "${QUILLON_DEMO_PASSWORD:-demo}" \
    --say "${QUILLON_DEMO_SAY:-안녕하세요, 메아리 봇!}"
