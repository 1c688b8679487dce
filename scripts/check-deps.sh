#!/usr/bin/env bash
# Tells which Debian packages the build needs and lacks, with the line that brings them.
# Usage: check-deps.sh [--list] [test] [tmux] [telnet] [haproxy] [lrzsz] [web] [chromium] [clang];
# the program alone needs no test tools.
# With --list first, prints only the missing package names, one line, for an installer.
set -u
list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
missing=()
need() { # need PACKAGE TEST...
  local package=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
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
for extra in "$@"; do
  case $extra in
    test)
      need libgtest-dev test -f /usr/include/gtest/gtest.h
      need libgmock-dev test -f /usr/include/gmock/gmock.h
      ;;
    tmux) need tmux command -v tmux ;;
    postgresql) need postgresql compgen -G '/usr/lib/postgresql/*/bin/initdb' ;;
    telnet) need telnet command -v telnet ;;
    haproxy) need haproxy command -v haproxy ;;
    web)
      need nodejs command -v node
      need npm command -v npm
      ;;
    chromium) need chromium command -v chromium ;;
    lrzsz) need lrzsz commands sz rz ;;
    clang)
      need clang command -v clang++
      need libclang-rt-14-dev compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
      ;;
  esac
done
if [ $list = 1 ]; then
  echo "${missing[*]}"
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
