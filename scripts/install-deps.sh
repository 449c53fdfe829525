#!/usr/bin/env bash
# Installs every Debian package Orvelle4 needs to build, run and test.
# Packages already installed are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libgmime-3.0-dev
  libzip-dev libpugixml-dev libfreexl-dev zlib1g-dev
  libsodium-dev
  libssl-dev openssl
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-ipafont-mincho
  dovecot-core dovecot-pop3d mpop
  python3 python3-aiosmtpd python3-openpyxl
  xvfb xauth poppler-utils x11-apps xdotool
  clang libclang-rt-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Services (Dovecot) must not be started by the package scripts: the tests run
# their own instances, and machines without an init system cannot start them.
policy_made=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  policy_made=1
fi
trap '[ -n "$policy_made" ] && $SUDO rm -f /usr/sbin/policy-rc.d' EXIT

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
