#!/usr/bin/env bash
# Builds what it runs, starts the local devserver on free loopback ports and
# opens quillon signed in to it as the demo account. The protocol trace goes to
# standard error. Without an X display the window opens on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the program and the two tools it runs beside it: the tests are
# built by scripts/test.sh.
QUILLON_TARGETS="quillon quillon-devserver quillon-demo" scripts/setup.sh build

work=$(mktemp -d)
source scripts/devserver-env.sh
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [[ -n "${app_pid:-}" ]]; then
        # xvfb-run does not pass signals on: stop what it started first.
        pkill -TERM -P "$app_pid" 2>/dev/null || true
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    stop_devserver
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_devserver
write_settings "${QUILLON_DEMO_ACCOUNT:-demo@quillon.test}" "${QUILLON_DEMO_PASSWORD:-demo}"

run=(build/mainframe/quillon --trace --settings "$work/quillon_unicode.ini")
if [[ -z "${DISPLAY:-}" ]]; then
    echo "No X display: quillon runs on a virtual one (xvfb-run). Stop it with Ctrl+C."
    run=(xvfb-run -a "${run[@]}")
fi
# In the background so that Ctrl+C and SIGTERM reach this script at once.
"${run[@]}" &
app_pid=$!
wait "$app_pid"
