#!/usr/bin/env bash
# Installs the Debian packages owlwatch needs to build and run (scripts/run.sh); with --package also
# what the package build needs, with --test also what only the tests need (scripts/test.sh).
# Does nothing when every package is already present.
#
# Without sudo, run it as root first: su -c './scripts/install-deps.sh --test'
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6 qt6-translations-l10n
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good libxcb-present-dev
    libxcb-composite0-dev libxcb-randr0-dev
    # the run's native window in a Wayland session (wayland-scanner builds its protocol code)
    libwayland-dev wayland-protocols
    fonts-ipafont-gothic
    # the spoken messages, the cue sounds and the beep the build makes
    espeak-ng sox
    # the manual's screenshots, taken from the program under Xvfb during the build
    xvfb xauth python3-xlib
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    # e2e tests: keys through XTest, under a window manager too, and under CPU load
    libxtst-dev x11-utils openbox stress-ng
    imagemagick poppler-utils
    # the fuzz targets and the ThreadSanitizer build
    clang libclang-rt-14-dev
    # the result type's MIME check
    shared-mime-info desktop-file-utils
    # the display-timing tests: a compositor that steps aside, one that does not, a Wayland session
    picom xcompmgr weston xwayland
)
# cpack's package dependencies read the libraries with file
package_packages=(file)

case "${1:-}" in
    --test) packages+=("${test_packages[@]}" "${package_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    "") ;;
    *) echo "usage: $0 [--test | --package]" >&2; exit 2 ;;
esac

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
        echo "install-deps: run, as root: su -c '$0 ${1:-}' (or install sudo), then this command again" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
# Through env: sudo drops DEBIAN_FRONTEND from the environment it passes on.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
