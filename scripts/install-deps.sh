#!/usr/bin/env bash
# Installs Pattario's Debian packages: "run" for building and running, "test" adds the test tools.
set -euo pipefail
what="${1:-run}"
packages=(build-essential cmake pkg-config
  libgtkmm-2.4-dev libgtk2.0-dev libsqlite3-dev libsqlitecpp-dev libcups2-dev libqpdf-dev
  libhunspell-dev hunspell-it icc-profiles-free
  fonts-freefont-ttf fonts-liberation fonts-dejavu-core xdg-utils)
if [ "$what" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-apps x11-utils
    openbox xclip e2fsprogs unzip desktop-file-utils appstream
    cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils dbus
    sqlite3 pandoc libreoffice-writer-nogui abiword unrtf bindfs)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
