#!/usr/bin/env bash
# Installs, from Debian's archive, whatever Kestrin needs to build, run and test that is not there yet.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools
    qt6-base-dev qt6-base-dev-tools qt6-5compat-dev  # the last one provides libqt6core5compat6-dev
    libdcmtk-dev dcmtk libopenjp2-7-dev libopenjp2-tools
    fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick desktop-file-utils appstream man-db dpkg-dev file
    python3 python3-pydicom python3-xlib dicom3tools libgdcm-tools openssl
    clang libclang-rt-14-dev
    parallel
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root (apt-get install needs it)." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
