#!/usr/bin/env bash
# Installs the Debian packages named, as root (check-deps.sh --install runs it directly or
# through sudo). The packages' own services stay stopped: the tests start private PostgreSQL
# and HAProxy servers of their own, and a board needs neither system-wide.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "install-packages.sh: must run as root" >&2
  exit 1
fi
[ $# -gt 0 ] || exit 0
export DEBIAN_FRONTEND=noninteractive
# invoke-rc.d and deb-systemd-invoke ask this script whether a service may start; 101 says no.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
# Waits for another apt run (an unattended upgrade, a second make) rather than failing.
apt-get -o DPkg::Lock::Timeout=300 update -q
apt-get -o DPkg::Lock::Timeout=300 install -y -q "$@"
