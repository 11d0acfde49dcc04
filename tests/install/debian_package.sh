#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it with lintian:
# no error and no warning, the programs and the desktop files inside, and the
# run-time packages the programs load among its dependencies.
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
fail=0
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/mirt ./usr/bin/mirt-search ./usr/lib/mirt/modules/libmirt_print.so \
         ./usr/share/applications/org.mirtreader.mirt.desktop \
         ./usr/share/metainfo/org.mirtreader.mirt.metainfo.xml; do
  grep -q " $f\$" <<<"$contents" || { echo "package lacks $f"; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
# The printing module's libraries come from its own dynamic section.
for p in libqt6widgets6 libqt6printsupport6 libcups2 qt6-qpa-plugins fonts-liberation; do
  grep -q "$p" <<<"$depends" || { echo "Depends lacks $p: $depends"; fail=1; }
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji; do
  grep -q "$p" <<<"$recommends" || { echo "Recommends lacks $p: $recommends"; fail=1; }
done
# lintian leaves scratch files in TMPDIR: give it one inside our folder.
mkdir -p "$out/tmp"
if ! report=$(TMPDIR="$out/tmp" lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1); then
  grep -v 'root privileges' <<<"$report"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") builds and passes lintian"
exit "$fail"
