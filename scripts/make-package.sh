#!/usr/bin/env bash
# Packs a built tree (make package builds the release one) into the Debian package
# quorvex_VERSION_ARCH.deb in OUT_DIR, and prints its path: what make install puts under
# /usr, with packaging/'s maintainer scripts, logrotate file and port-23 drop-in. Its
# dependencies come from the libraries, through dpkg-shlibdeps: those the program links, and
# those it opens at run time by name (their names from the source), graded by what needs
# them. Usage: make-package.sh BUILD_DIR [OUT_DIR]
# DEBFULLNAME and DEBEMAIL name the maintainer, as for Debian's own tools.
set -euo pipefail
umask 022
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "make-package.sh: give a configured and built tree (e.g. build/release)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=$(cd "${2:-.}" && pwd)
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "make-package.sh: $tool is missing (Debian: dpkg-dev)" >&2; exit 1; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
maintainer="${DEBFULLNAME:-Quorvex developers} <${DEBEMAIL:-quorvex@users.noreply.quorvex.org}>"
packaging=$source_dir/packaging

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/debian/quorvex
DESTDIR=$root "${CMAKE:-cmake}" --install "$build" --prefix /usr --strip >/dev/null

# Debian's places: units in /lib (as bookworm's systemd reads them), manual pages compressed.
mkdir -p "$root/lib/systemd"
mv "$root/usr/lib/systemd/system" "$root/lib/systemd/system"
rmdir "$root/usr/lib/systemd"
gzip -9n "$root/usr/share/man/man1/quorvex.1"
docs=$root/usr/share/doc/quorvex
install -m 0644 "$packaging/debian/copyright" "$docs/copyright"
install -D -m 0644 "$packaging/quorvex.logrotate" "$root/etc/logrotate.d/quorvex"
released=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)}
{
  echo "quorvex ($version) unstable; urgency=medium"
  echo
  echo "  * Built from the Quorvex source tree; its README.md says what changed."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$released")"
} | gzip -9n > "$docs/changelog.gz"

# The libraries the program opens by name when a form needs them, each linked into a probe
# for dpkg-shlibdeps: the packaged board (telnet, accounts) needs the first, SSH the second,
# and an account store in PostgreSQL the third. TLS is the plug-in's, which links OpenSSL.
soname() {
  local name
  name=$(sed -n 's/.*k[A-Za-z]*File = "\(lib[^"]*\)";.*/\1/p' "$source_dir/src/$1")
  [ -n "$name" ] || { echo "make-package.sh: no library name in src/$1" >&2; exit 1; }
  echo "-l:$name"
}
probe() { # probe NAME HEADER...
  local probe=$1 header name libraries=()
  shift
  for header in "$@"; do
    name=$(soname "$header") || exit 1
    libraries+=("$name")
  done
  echo 'int main() { return 0; }' |
    "${CXX:-c++}" -x c++ - -o "$work/$probe" -Wl,--no-as-needed "${libraries[@]}"
}
probe opened-by-the-board accounts/sqlite_library.h accounts/sodium_library.h telnet/libtelnet_library.h
probe opened-for-ssh ssh/libssh_library.h
probe opened-for-postgresql accounts/libpq_library.h
printf 'Source: quorvex\n\nPackage: quorvex\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O \
  -e "$root/usr/bin/quorvex" -e opened-by-the-board \
  -dRecommends -e "$root/usr/lib/quorvex/quorvex_tls.so" -e opened-for-ssh \
  -dSuggests -e opened-for-postgresql 2> "$work/shlibdeps.err") ||
  { cat "$work/shlibdeps.err" >&2; exit 1; }
# A probe uses none of its libraries' symbols, by design; any other warning is shown.
grep -v -e 'opened-' -e "should already be installed in their package's directory" \
  "$work/shlibdeps.err" >&2 || true
field() { sed -n "s/^shlibs:$1=//p" <<< "$shlibs"; }
joined() { # the non-empty ones of its arguments, between commas
  local part text=""
  for part in "$@"; do [ -n "$part" ] && text+="${text:+, }$part"; done
  echo "$text"
}

mkdir -p "$root/DEBIAN"
find "$root" -type d -exec chmod 0755 {} +
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@SIZE@|$(du -sk "$root" | cut -f1)|" \
    -e "s|@DEPENDS@|$(joined "$(field Depends)" adduser)|" \
    -e "s|@RECOMMENDS@|$(joined "$(field Recommends)" lrzsz)|" \
    -e "s|@SUGGESTS@|$(joined "$(field Suggests)" logrotate)|" \
    "$packaging/debian/control.in" > "$root/DEBIAN/control"
for script in postinst prerm postrm; do
  install -m 0755 "$packaging/debian/$script" "$root/DEBIAN/$script"
done
echo /etc/logrotate.d/quorvex > "$root/DEBIAN/conffiles"
(cd "$root" && find . -type f ! -path './DEBIAN/*' ! -path './etc/*' -printf '%P\0' | sort -z |
  xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

package=$out/quorvex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
