#!/usr/bin/env bash
# Installs the build into a staging folder and checks what lands there: the
# programs, the printing module, the desktop entry, the icons, the metainfo and
# the manual pages.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
fail=0
expect() { [ -e "$stage/usr/$1" ] || { echo "missing: /usr/$1"; fail=1; }; }
for f in bin/mirt bin/mirt-search bin/mirt-import lib/mirt/modules/libmirt_print.so \
         share/applications/org.mirtreader.mirt.desktop \
         share/metainfo/org.mirtreader.mirt.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.mirtreader.mirt.svg \
         share/man/man1/mirt.1.gz share/man/man1/mirt-search.1.gz \
         share/doc/mirt/copyright; do
  expect "$f"
done
for size in 16 24 32 48 64 128 256; do
  expect "share/icons/hicolor/${size}x${size}/apps/org.mirtreader.mirt.png"
done
# Every installed program has its manual page and answers --help and --version.
for prog in "$stage"/usr/bin/*; do
  name=$(basename "$prog")
  expect "share/man/man1/$name.1.gz"
  "$prog" --help >/dev/null || { echo "$name --help failed"; fail=1; }
  "$prog" --version | grep -q "09.06.10" || { echo "$name --version lacks the version"; fail=1; }
  set +e; "$prog" --no-such-option >/dev/null 2>&1; rc=$?; set -e
  [ "$rc" -eq 2 ] || { echo "$name: an unknown option exits $rc, not 2"; fail=1; }
done
desktop-file-validate "$stage/usr/share/applications/org.mirtreader.mirt.desktop" || fail=1
# A file manager may hand the program a mailbox or a message, and offers
# "Import mail" for them. The entry claims no other type: claiming folders
# made the program every folder's opener on some desktops.
entry="$stage/usr/share/applications/org.mirtreader.mirt.desktop"
for line in 'Exec=mirt %F' 'MimeType=application/mbox;message/rfc822;' 'Actions=Import;' \
            '[Desktop Action Import]' 'Name=Import mail' 'Exec=mirt --import %F'; do
  grep -qxF "$line" "$entry" || { echo "the desktop entry lacks: $line"; fail=1; }
done
[ "$(grep -c '^MimeType=' "$entry")" -eq 1 ] || { echo "the desktop entry has more than one MimeType line"; fail=1; }
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/org.mirtreader.mirt.metainfo.xml" >/dev/null || {
  appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/org.mirtreader.mirt.metainfo.xml"; fail=1; }
for page in "$stage"/usr/share/man/man1/*.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$(basename "$page"): $out"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "install: all files present and valid"
exit "$fail"
