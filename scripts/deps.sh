#!/usr/bin/env bash
# Installs, from Debian's packages, what building, running and testing need.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libgl1-mesa-dev
  # the zip of .ods and .xlsx sheets
  libquazip1-qt6-dev
  fonts-liberation2
  libbenchmark-dev
  # the Debian package: cpack's dependency lookup (dpkg-shlibdeps) and its file types
  dpkg-dev file
  # independent dBASE readers and writers the tests cross-check against
  python3 python3-dbf python3-dbfread dbview pgdbf
  # a virtual display for running the program without a screen
  xvfb xauth
  # the accessibility bus and a client of it, to read names as a screen reader does
  dbus at-spi2-core python3-pyatspi
)
if [ "${FILMOREL_DEPS_EXTRA:-}" ]; then
  read -r -a extra <<<"$FILMOREL_DEPS_EXTRA"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installation de : ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
