#!/usr/bin/env bash
# Finds which Debian packages the build needs and lacks, says which and why, and with
# --install brings them: directly as root, through sudo otherwise (which may ask for a
# password at a terminal). Where neither can work it prints the one apt-get line and fails.
# Usage: check-deps.sh [--install] [test] [tmux] [telnet] [ssh] [tls] [postgresql] [haproxy]
#                      [lrzsz] [web] [chromium] [systemd] [package] [lintian] [clang];
# the program alone needs no test tools.
set -u
cd "$(dirname "$0")/.."
install=0
if [ "${1:-}" = --install ]; then install=1; shift; fi
missing=()
reasons=()
why="to build the program"
need() { # need PACKAGE TEST...
  local package=$1; shift
  "$@" >/dev/null 2>&1 && return
  missing+=("$package")
  reasons+=("  $package: $why")
}
commands() { # true when every one of the commands is found
  local name
  for name in "$@"; do command -v "$name" || return 1; done
}
need cmake command -v cmake
need g++ command -v g++
need make command -v make
need pkg-config command -v pkg-config
need libtelnet-dev pkg-config --exists libtelnet
need libsqlite3-dev pkg-config --exists sqlite3
need libsodium-dev pkg-config --exists libsodium
need libboost-dev test -f /usr/include/boost/beast.hpp
need libpq-dev pkg-config --exists libpq
need libssh-dev pkg-config --exists libssh
need libssl-dev pkg-config --exists openssl
for extra in "$@"; do
  case $extra in
    test)
      why="for the tests (GoogleTest and GoogleMock)"
      need libgtest-dev test -f /usr/include/gtest/gtest.h
      need libgmock-dev test -f /usr/include/gmock/gmock.h
      ;;
    tmux) why="for the tests that drive quorvex in a real terminal"; need tmux command -v tmux ;;
    postgresql)
      why="for the tests, which start private PostgreSQL servers of their own"
      need postgresql compgen -G '/usr/lib/postgresql/*/bin/initdb'
      ;;
    telnet) why="for the test with Debian's own telnet client"; need telnet command -v telnet ;;
    ssh)
      why="for the tests with OpenSSH's own client (ssh, sftp, ssh-agent; sshpass types the password)"
      need openssh-client commands ssh sftp ssh-agent
      need sshpass command -v sshpass
      ;;
    tls)
      why="for the tests of the web port over TLS (a certificate of their own, curl)"
      need openssl command -v openssl
      need curl command -v curl
      ;;
    haproxy) why="for the test that puts HAProxy before two listeners"; need haproxy command -v haproxy ;;
    web)
      # A Node.js that brings its own npm (NodeSource's does) must not be asked for Debian's:
      # the two packages conflict.
      why="to fetch the web page's terminal library (npm ci)"
      need nodejs command -v node
      need npm command -v npm
      ;;
    chromium) why="for the tests of the web page in a headless browser"; need chromium command -v chromium ;;
    lrzsz) why="for ZMODEM downloads (sz) and the tests' receiver (rz)"; need lrzsz commands sz rz ;;
    systemd) why="for the test that verifies the installed systemd unit"; need systemd command -v systemd-analyze ;;
    package)
      why="for make package (dpkg-deb, dpkg-shlibdeps) and installing it (the user it makes)"
      need dpkg-dev command -v dpkg-shlibdeps
      need adduser command -v adduser
      ;;
    lintian) why="for the test that checks the Debian package"; need lintian command -v lintian ;;
    clang)
      why="for make fuzz (libFuzzer)"
      need clang command -v clang++
      need libclang-rt-14-dev compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
      ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Missing Debian packages: ${missing[*]}" >&2
printf '%s\n' "${reasons[@]}" >&2
line="sudo apt-get install -y ${missing[*]}"
if [ $install = 0 ]; then
  echo "Install them with:  $line" >&2
  exit 1
fi
# Checked again afterwards: an install that did not bring everything must not pass.
if [ "$(id -u)" = 0 ]; then
  echo "Installing them now (as root)." >&2
  scripts/install-packages.sh "${missing[@]}" && exec scripts/check-deps.sh "$@"
  exit 1
fi
if command -v sudo >/dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
  echo "Installing them now through sudo (it may ask for your password)." >&2
  sudo scripts/install-packages.sh "${missing[@]}" && exec scripts/check-deps.sh "$@"
  exit 1
fi
echo "They cannot be installed from here: this is not root, and there is no terminal for sudo" >&2
echo "to ask a password at. As root, or at a terminal, run:" >&2
echo "  $line" >&2
exit 1
