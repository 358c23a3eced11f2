#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program, the demo and the tests need (only the missing ones).
# Real package names only: dpkg does not know a virtual name as installed, so it would be asked for at every run.
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config git
      qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql qt6-serialport-dev libgl-dev
      qt6-translations-l10n   # Qt's own dialog texts in Portuguese
      mariadb-server mariadb-client
      galera-4 rsync iproute2   # the replicated-server tests' three-node cluster and its state transfer
      libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libxml2-dev zlib1g-dev libqrencode-dev libcurl4-openssl-dev
      ca-certificates         # the program verifies the TLS peers it talks to
      # outside checkers of the tests
      libxml2-utils xmlsec1 openssl poppler-utils zbar-tools curl
      python3                 # reads mails back in the emitter tests
      softhsm2 opensc p11-kit libp11-kit-dev   # the test PKI's token
      locales tzdata fontconfig fonts-dejavu-core
      fonts-liberation        # report fonts: metric twins of Arial, Times New Roman and Courier New
      cups-daemon cups-client    # the print tests' and the demo's private CUPS server and its queue administration
      xvfb xdotool)              # a virtual display and its keyboard, to walk the demo without a desktop
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
echo "Instalando: ${missing[*]}"
$sudo apt-get update -qq
# Through env: sudo would drop the variable and tzdata would stop to ask for a zone.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
