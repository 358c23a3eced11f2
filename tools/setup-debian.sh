#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (only the missing ones).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config git
      qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6serialport6-dev libgl-dev
      mariadb-server mariadb-client
      libgtest-dev libgmock-dev libssl-dev libxml2-dev libxml2-utils zlib1g-dev libqrencode-dev libcurl4-openssl-dev
      xmlsec1 poppler-utils zbar-tools locales tzdata fontconfig fonts-dejavu-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
echo "Instalando: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
