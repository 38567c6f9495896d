#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root), then configures and
# builds into the given folder: scripts/setup.sh [build-dir] [extra cmake args...]
# With QUILLON_TARGETS set (names separated by blanks) only those are built.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libssl-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-nanum libx11-dev xvfb xauth
          qt6-translations-l10n qt6-wayland libxss-dev xdotool trayer openbox appstream
          desktop-file-utils libcanberra-dev sound-theme-freedesktop libsecret-1-dev gnome-keyring
          dbus libwayland-dev wayland-protocols libfontconfig-dev libicu-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON "$@" >/dev/null
targets=()
for t in ${QUILLON_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
