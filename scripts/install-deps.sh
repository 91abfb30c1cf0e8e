#!/usr/bin/env bash
# Installs the Debian packages owlwatch needs to build, run and test.
# Does nothing when every package is already present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6 qt6-translations-l10n
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libgtest-dev libgmock-dev libbenchmark-dev libxcb-present-dev libxcb-composite0-dev libxcb-randr0-dev
    xvfb xauth libxtst-dev x11-utils
    fonts-ipafont-gothic
    espeak-ng sox imagemagick
    clang libclang-rt-14-dev
    poppler-utils python3-xlib
    # cpack's package dependencies read the libraries with file; openbox: tests under a window manager
    file openbox
    # the display-timing tests: a compositor that steps aside, one that does not, a Wayland session
    picom xcompmgr weston xwayland
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    # A Debian installed with a root password has no sudo.
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: missing Debian packages: ${missing[*]}" >&2
        echo "install-deps: run scripts/install-deps.sh as root (or install sudo) to install them" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
# Through env: sudo drops DEBIAN_FRONTEND from the environment it passes on.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
