#!/usr/bin/env bash
# Runs quillon on a virtual X display (Xvfb, no window manager, no tray)
# against the local devserver and writes what a user sees to
# docs/screenshots/: the sign-in form, the list in each sort mode, and the
# status menu open, the agreement dialog, the new-version notice; then, with a
# tray host (trayer), two stacked pop-ups and the tray menu. Last, on a
# desktop (openbox and trayer), the list and a conversation at scale 1 and 2
# and with a dark palette (desktop-*.png).
#
#   scripts/screenshots.sh                 every picture
#   scripts/screenshots.sh --desktop-only  only the desktop ones
set -euo pipefail
cd "$(dirname "$0")/.."

desktop_only=0
[[ ${1:-} == --desktop-only ]] && desktop_only=1

scripts/setup.sh build
# Driving and photographing the window; trayer is the tray host, openbox the
# window manager, qt6ct gives the dark palette, xprop reads the frames.
for p in xdotool imagemagick trayer openbox qt6ct x11-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"
done

out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
source scripts/devserver-env.sh
pids=()
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_devserver
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export QT_LOGGING_RULES="quillon.trace=false"

window_of() {
    local id=""
    for _ in $(seq 1 100); do
        id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1) && [[ -n "$id" ]] && break
        sleep 0.1
    done
    echo "$id"
}

# shoot NAME [quillon arguments...]: runs quillon, waits until it is settled,
# saves its window.
run_quillon() {
    build/mainframe/quillon --settings "$work/quillon_unicode.ini" "$@" 2>"$work/quillon.log" &
    app=$!
    pids+=($app)
    win=$(window_of "$app")
    [[ -n "$win" ]] || { echo "quillon showed no window"; cat "$work/quillon.log"; exit 1; }
}
shoot() { sleep "${2:-3}"; import -window "$win" "$out/$1.png"; echo "wrote $out/$1.png"; }
stop_quillon() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

# The bare X server: no window manager, no tray until the pop-ups.
bare_x() {
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# It announces a newer release to those who ask (VERSION_HOST set).
start_devserver --announce-version 9.9.9.9

# The friend is online in the demo account's list, signed in by a second,
# invisible quillon.
mkdir -p "$work/friend"
work_main=$work
work="$work/friend" write_settings friend@quillon.test friend
QT_QPA_PLATFORM=offscreen build/mainframe/quillon --settings "$work/friend/quillon_unicode.ini" 2>/dev/null &
pids+=($!)
friend_pid=$!
work=$work_main

window_settings="[WINDOW]
MAIN_X=20
MAIN_Y=20
MAIN_CX=260
MAIN_CY=420"

write_settings demo@quillon.test demo "AGREEMENT=x"
printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
run_quillon -
shoot signed-out 2
stop_quillon

# A remembered password the service refuses: the form says so.
write_settings demo@quillon.test wrong "AGREEMENT=x"
printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
run_quillon
shoot signin-refused 4
stop_quillon

for mode in 1 0 2; do
    write_settings demo@quillon.test demo "GROUP_TYPE=$mode"
    printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
    run_quillon
    case $mode in 0) name=online-offline ;; 1) name=groups ;; 2) name=privacy ;; esac
    shoot "list-$name" 4
    if [[ $mode == 1 ]]; then
        # The status menu opens from the header strip.
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $((X + 60)) $((Y + 34)) click 1
        sleep 1
        import -window root -crop 260x300+$((X))+$((Y)) +repage "$out/status-menu.png"
        echo "wrote $out/status-menu.png"
        xdotool key Escape
    fi
    stop_quillon
done

# The agreement dialog: the first press of "로그인" in a new version asks it.
write_settings demo@quillon.test demo
printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
run_quillon -
sleep 2
xdotool windowfocus --sync "$win" key Return
dialog=""
for _ in $(seq 1 50); do
    dialog=$(xdotool search --onlyvisible --name '^Agreement$' 2>/dev/null | head -1) && [[ -n "$dialog" ]] && break
    sleep 0.1
done
[[ -n "$dialog" ]] || { echo "no agreement dialog"; exit 1; }
sleep 1
import -window "$dialog" "$out/agreement.png"
echo "wrote $out/agreement.png"
stop_quillon

# A newer release announced by the update server: the notice above the list.
write_settings demo@quillon.test demo "VERSION_HOST=https://127.0.0.1:$(field https)"
printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
run_quillon
shoot version-notice 4
stop_quillon

# With a tray: trayer at the bottom-right corner holds quillon's icon.
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    --transparent false >/dev/null 2>&1 &
pids+=($!)
tray_pid=$!
write_settings demo@quillon.test demo "NOTI_LOGOFF=1"
printf '%s\n' "$window_settings" >>"$work/quillon_unicode.ini"
run_quillon
sleep 4
# The friend signs out and in again: two pop-ups stack in the corner.
kill "$friend_pid" 2>/dev/null || true
wait "$friend_pid" 2>/dev/null || true
QT_QPA_PLATFORM=offscreen build/mainframe/quillon --settings "$work/friend/quillon_unicode.ini" 2>/dev/null &
pids+=($!)
sleep 2.5
import -window root -crop 360x300+440+300 +repage "$out/popups.png"
echo "wrote $out/popups.png"
sleep 6
# The tray menu opens from a right click on the icon.
eval "$(xdotool search --sync --onlyvisible --pid "$tray_pid" 2>/dev/null | head -1 |
        xargs -r xdotool getwindowgeometry --shell)"
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 3
sleep 1
import -window root -crop 300x360+500+240 +repage "$out/tray-menu.png"
echo "wrote $out/tray-menu.png"
xdotool key Escape
stop_quillon

# Conversation windows: a conversation with emoticons and formatted text from
# both sides, a text named as not delivered, a file offer with its links,
# finished transfers, and the
# frameless mode, shown on this X server by quillon-chat-shots.
build/tools/shots/quillon-chat-shots "$out"

# The log window after a conversation, a search with hits in this run and in
# older log files, and the conversation of a chosen hit, shown on this X
# server by quillon-log-shots.
build/tools/shots/quillon-log-shots "$out"
}

# On a desktop: openbox frames the windows, trayer holds the icon. The list
# and a conversation are photographed with their frames at scale 1, at
# scale 2 and with a dark palette.
desktop() {
    local display_file=$work/desktop-display
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 1 50); do [[ -s "$display_file" ]] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$display_file")"
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
        >/dev/null 2>&1 &
    pids+=($!)
    # The dark palette as a desktop sets it: qt6ct's "darker" scheme.
    mkdir -p "$work/dark/qt6ct"
    printf '%s\n' "[Appearance]" "custom_palette=true" \
        "color_scheme_path=/usr/share/qt6ct/colors/darker.conf" "style=Fusion" \
        >"$work/dark/qt6ct/qt6ct.conf"
    sleep 2

    # framed NAME WINDOW: the window with the frame openbox gave it.
    framed() {
        local extents left right top bottom
        extents=$(xprop -id "$2" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
        IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
        local info X Y WIDTH HEIGHT
        info=$(xwininfo -id "$2")
        X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
        Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
        WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
        HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
        import -window root -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" \
            +repage "$out/$1.png"
        echo "wrote $out/$1.png"
    }

    local variant
    for variant in 1x 2x dark; do
        (
            case $variant in
                2x) export QT_SCALE_FACTOR=2 ;;
                dark) export XDG_CONFIG_HOME=$work/dark QT_QPA_PLATFORMTHEME=qt6ct ;;
            esac
            write_settings demo@quillon.test demo "GROUP_TYPE=1"
            printf '%s\n' "[WINDOW]" "MAIN_X=40" "MAIN_Y=40" "MAIN_CX=260" "MAIN_CY=420" \
                >>"$work/quillon_unicode.ini"
            run_quillon
            sleep 5
            # The main window, not the tray's icon window.
            win=$(xdotool search --onlyvisible --pid "$app" --name '^quillon$' | head -1)
            framed "desktop-list-$variant" "$win"
            stop_quillon
            # The conversation with emoticons, as quillon-chat-shots shows it.
            mkdir -p "$work/chat-$variant"
            build/tools/shots/quillon-chat-shots "$work/chat-$variant" >/dev/null
            cp "$work/chat-$variant/chat-conversation.png" "$out/desktop-chat-$variant.png"
            echo "wrote $out/desktop-chat-$variant.png"
        )
    done
}

if ((desktop_only)); then
    start_devserver
    mkdir -p "$work/friend"
    work_main=$work
    work="$work/friend" write_settings friend@quillon.test friend
    QT_QPA_PLATFORM=offscreen build/mainframe/quillon --settings "$work/friend/quillon_unicode.ini" \
        2>/dev/null &
    pids+=($!)
    work=$work_main
else
    bare_x
fi
desktop
