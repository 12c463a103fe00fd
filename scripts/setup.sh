#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing when everything is already there, so `make` can call it every time.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libxkbcommon-dev libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev libsqlite3-dev qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth xdotool imagemagick fonts-wqy-microhei
  # the real proxy servers of the proxy tests
  tinyproxy microsocks
  # the shared database: libpq for the programs, a PostgreSQL server the queue tests start themselves
  libpq-dev postgresql-15
  # make package: the icon's pictures, the manual page, the .deb and its dependencies, and the
  # package test's checks of the menu entry, the metadata and the manual page
  librsvg2-bin help2man dpkg-dev file desktop-file-utils appstream man-db
)

# The tests start their own tinyproxy on a free port; Debian's package also brings a system
# service on port 8888 that nothing here uses. Keep it stopped and off.
stop_proxy_service() {
  if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
    $sudo systemctl disable --now tinyproxy.service >/dev/null 2>&1 || true
  elif [[ -x /etc/init.d/tinyproxy ]]; then
    $sudo /etc/init.d/tinyproxy stop >/dev/null 2>&1 || true
  fi
}

# Debian's postgresql-15 makes a cluster of its own and may start it; the tests start theirs in a
# temporary folder on a socket there. Keep the system's stopped and off.
stop_postgres_service() {
  if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
    $sudo systemctl disable --now postgresql.service >/dev/null 2>&1 || true
  elif command -v pg_ctlcluster >/dev/null; then
    $sudo pg_ctlcluster 15 main stop >/dev/null 2>&1 || true
  fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
[[ " ${missing[*]} " == *" tinyproxy "* ]] && stop_proxy_service
[[ " ${missing[*]} " == *" postgresql-15 "* ]] && stop_postgres_service
exit 0
