#!/usr/bin/env bash
# Starts a private CUPS (configuration, spool, logs and socket in a folder of
# its own), adds a PDF printer that writes into that folder as the default,
# runs the print tests against it, and stops the service and removes the
# folder however the tests end. Exit 77 (skipped) when CUPS cannot start.
set -u
tests="$1"

skip() { echo "SKIP: $*"; exit 77; }
for tool in /usr/sbin/cupsd lpadmin lpstat pdftotext pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh installs CUPS and poppler-utils)"
done
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
[ -r "$ppd" ] || skip "the PDF printer driver $ppd is missing (package cups-filters)"

root=$(mktemp -d /tmp/mirt-cups.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$root"/{etc,spool/tmp,cache,state,log,out,home}
# The service's filters run as an unprivileged user; they need to reach the
# spool and write the printer's output.
chmod 755 "$root"
chmod 777 "$root/out"
cat >"$root/etc/cupsd.conf" <<CONF
Listen $root/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
LogLevel warn
PageLogFormat "%p %j %{job-name}"
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
Printcap $root/etc/printcap
FileDevice Yes
CONF

/usr/sbin/cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" >"$root/log/cupsd.out" 2>&1 &
pid=$!
export CUPS_SERVER="$root/cups.sock"
for _ in $(seq 100); do
  lpstat -r >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! lpstat -r >/dev/null 2>&1; then
  cat "$root/log/cupsd.out" "$root/log/error_log" 2>/dev/null
  skip "a private cupsd could not be started here"
fi

queue=MirtPDF
out="$root/out/printout.pdf"
lpadmin -p "$queue" -E -v "file://$out" -P "$ppd" 2>/dev/null || { echo "lpadmin could not add the PDF printer"; exit 1; }
lpadmin -d "$queue" || { echo "lpadmin could not make the PDF printer the default"; exit 1; }

# The program finds the default printer through this service only: no
# personal printer settings, no printer named in the environment.
unset LPDEST PRINTER
export HOME="$root/home"
export MIRT_CUPS_OUT="$out" MIRT_CUPS_PRINTER="$queue"
"$tests"
status=$?
if [ $status -eq 0 ]; then
  # The job carried the document name with the date and time.
  if ! grep -Eq "KELMA Printout - [0-9]{2}-[0-9]{2}-[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}" "$root/log/page_log" 2>/dev/null; then
    echo "FAIL: no job named \"KELMA Printout - mm-dd-yyyy - hh:mm:ss\" in the page log:"
    cat "$root/log/page_log" 2>/dev/null
    status=1
  fi
fi
exit $status
