#!/usr/bin/env bash
# What every start of the program loads: the executable's own dynamic
# section must not name Qt's print support or CUPS's client library; they
# belong to the printing module, which the first print loads from
# ../lib/mirt/modules/ from the program's folder. No mail or database
# library either, not even through another one: the window's import runs
# mirt-import as a child process.
#   startup_libraries.sh PROGRAM MODULE
set -euo pipefail
program=$1
module=$2
needed() { readelf -d --wide "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
fail=0
program_libs=$(needed "$program")
grep -q '^libQt6Widgets' <<<"$program_libs" || { echo "cannot read the libraries of $program"; exit 1; }
for lib in libQt6PrintSupport libcups; do
  if grep -q "^$lib" <<<"$program_libs"; then
    echo "$(basename "$program") loads $lib at every start:"
    echo "$program_libs"
    fail=1
  fi
done
loaded=$(ldd "$program" | awk '{print $1}')
for lib in libgmime libgpgme libsqlite3; do
  if grep -q "^$lib" <<<"$loaded"; then
    echo "$(basename "$program") loads $lib at every start; the import belongs in mirt-import"
    fail=1
  fi
done
[ "$(cd "$(dirname "$program")/../lib/mirt/modules" 2>/dev/null && pwd)/$(basename "$module")" = "$(cd "$(dirname "$module")" && pwd)/$(basename "$module")" ] ||
  { echo "the printing module $module is not at ../lib/mirt/modules/ from $program"; fail=1; }
module_libs=$(needed "$module")
for lib in libQt6PrintSupport libcups; do
  grep -q "^$lib" <<<"$module_libs" || { echo "the printing module does not load $lib"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "$(basename "$program") starts without the printing, mail and database libraries"
exit "$fail"
