#!/usr/bin/env bash
# Installs Pattario's Debian packages: "run" for building and running, "test" adds the test tools.
set -euo pipefail
what="${1:-run}"
packages=(build-essential cmake pkg-config
  libgtkmm-2.4-dev libgtk2.0-dev libsqlite3-dev libsqlitecpp-dev libpq-dev libcups2-dev libqpdf-dev
  libhunspell-dev hunspell-it icc-profiles-free
  fonts-freefont-ttf fonts-liberation fonts-dejavu-core xdg-utils)
if [ "$what" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-apps x11-utils
    openbox xclip e2fsprogs unzip desktop-file-utils appstream
    cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils dbus
    sqlite3 pandoc libreoffice-writer-nogui abiword unrtf bindfs
    postgresql-15)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The tests start private PostgreSQL servers of their own: the package must create no cluster
# and leave no server running. Debian reads this setting before it would create "main".
clusters_before="$(pg_lsclusters -h 2>/dev/null | awk '$4 ~ /^online/ {print $1 "/" $2}' || true)"
if printf '%s\n' "${missing[@]}" | grep -qx postgresql-15; then
  conf=/etc/postgresql-common/createcluster.conf
  "${sudo[@]}" mkdir -p /etc/postgresql-common
  if ! grep -qsE '^\s*create_main_cluster\s*=\s*(false|off)' "$conf"; then
    echo "create_main_cluster = false" | "${sudo[@]}" tee -a "$conf" >/dev/null
  fi
fi

"${sudo[@]}" apt-get update -q
# The configuration files already there (the setting above) are kept.
"${sudo[@]}" apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"

# A cluster the installation started anyway (an older setting, another package) is stopped;
# clusters that were running before are left as they were.
if command -v pg_lsclusters >/dev/null; then
  pg_lsclusters -h 2>/dev/null | while read -r version name _port status _rest; do
    case "$status" in online*) ;; *) continue ;; esac
    if ! printf '%s\n' "$clusters_before" | grep -qx "$version/$name"; then
      "${sudo[@]}" pg_ctlcluster "$version" "$name" stop || true
    fi
  done
fi
