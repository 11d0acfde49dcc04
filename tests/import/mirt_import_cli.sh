#!/usr/bin/env bash
# mirt-import as a user runs it: exit codes 0, 1 and 2, the summary and skipped
# messages on stderr, nothing on stdout, no progress line when stderr is no
# terminal; without --folder, the program's folder when it holds an archive,
# else $XDG_DATA_HOME/mirt, named on stderr.
set -u
# Dates are written on the reader's clock: the fixtures' +0100.
export TZ=CET-1
tool=$1
search=${2:-}  # mirt-search, to read back what was imported
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf '%q' "$2")"; echo "  actual:   $(printf '%q' "$3")"; fail=1
  fi
}

cat >"$work/list.mbox" <<'MBOX'
From a@example.org Tue Mar  5 15:45:10 2002
From: A <a@example.org>
Subject: First
Date: Tue, 5 Mar 2002 15:45:10 +0100
Message-ID: <1@example.org>

one

From b@example.org Tue Mar  5 16:45:10 2002
not a header line: this separator is body text

From c@example.org Tue Mar  5 17:45:10 2002
Subject: Re: First
In-Reply-To: <1@example.org>

two
MBOX
printf 'no header here\n' >"$work/junk.txt"
# A folder of message files, one of which is none.
mkdir "$work/files"; printf 'no header here\n' >"$work/files/junk.txt"

# An installed program (its folder holds no archive) writes into the user's
# data folder, which it makes, whatever the current folder; the folder mirt
# opens.
mkdir -p "$work/bin" "$work/archive-bin"
cp "$tool" "$work/bin/mirt-import"; cp "$tool" "$work/archive-bin/mirt-import"
out=$(cd "$work" && XDG_DATA_HOME="$work/data" "$work/bin/mirt-import" --forum 2 list.mbox 2>"$work/err"); code=$?
check "success exit" 0 "$code"
check "nothing on stdout" "" "$out"
check "folder named" "mirt-import: archive folder $work/data/mirt/ (the user's data folder)" "$(head -n 1 "$work/err")"
check "summary" "mirt-import: 2 message(s) in 1 topic(s) written to forum 2 (Character Stories and Bios) in $work/data/mirt/" \
      "$(tail -n 1 "$work/err")"
check "archive in the user's data folder" "First${IFS:2:1}A${IFS:2:1}March 05, 2002 03:45 PM${IFS:2:1}0${IFS:2:1}1" \
      "$(cut -f1-5 "$work/data/mirt/FORUM2.IDX" | tr '\t' "${IFS:2:1}")"
check "data folder private" "700" "$(stat -c %a "$work/data/mirt")"
check "nothing in the current folder" "" "$(ls "$work"/FORUM* 2>/dev/null)"
# A program that sits in its archive's folder writes there.
printf '' >"$work/archive-bin/FORUM1.IDX"
(cd "$work" && XDG_DATA_HOME="$work/data" "$work/archive-bin/mirt-import" --forum 3 list.mbox 2>"$work/err")
check "program folder named" "mirt-import: archive folder $work/archive-bin/ (the program's folder)" "$(head -n 1 "$work/err")"
check "archive in the program folder" "First" "$(cut -f1 "$work/archive-bin/FORUM3.IDX")"
check "user's data folder untouched" "" "$(ls "$work/data/mirt"/FORUM3* 2>/dev/null)"
printf 'x' >"$work/file"
XDG_DATA_HOME="$work/file" "$work/bin/mirt-import" --forum 2 "$work/list.mbox" 2>"$work/err"; code=$?
check "data folder cannot be made" "1|mirt-import: nothing written: cannot make $work/file/mirt/: Not a directory" \
      "$code|$(tail -n 1 "$work/err")"

"$tool" --folder "$work" --forum 2 --name "Caf$(printf '\303\251') list" --url-template 'https://x.org/m/{msgid}' \
        "$work/list.mbox" "$work/files" 2>"$work/err"; code=$?
check "skips reported, still success" 0 "$code"
check "skip line names the file" "mirt-import: skipped $work/files/junk.txt: not a mail message" \
      "$(grep "skipped /" "$work/err")"
check "summary counts skips" "mirt-import: 2 message(s) in 1 topic(s) written to forum 2 (Caf$(printf '\303\251') list) in $work/; 1 skipped (1 not a mail message)" \
      "$(tail -n 1 "$work/err")"
check "names file in Windows-1252" "2=Caf$(printf '\351') list" "$(tr -d '\r' <"$work/FORUMNAMES.TXT")"
check "url template" "Topic: https://x.org/m/1@example.org" "$(head -n 1 "$work/FORUM2.DAT")"
check "no progress line without a terminal" "0" "$(grep -c $'\r' "$work/err")"

before=$(md5sum "$work/FORUM2.DAT" "$work/FORUM2.IDX")
"$tool" --folder "$work" --forum 2 "$work/files" 2>"$work/err"; code=$?
check "nothing importable exit" 1 "$code"
check "nothing importable message" "mirt-import: nothing written: no message could be imported; 1 skipped (1 not a mail message)" \
      "$(tail -n 1 "$work/err")"
check "archive kept" "$before" "$(md5sum "$work/FORUM2.DAT" "$work/FORUM2.IDX")"
"$tool" --folder "$work" "$work/missing.mbox" 2>/dev/null; check "missing source exit" 1 "$?"

# A file named as a source that no "From " line begins is no mbox: one
# message is imported as one (a blank line or a byte order mark before an
# mbox's first line is passed over); a mailbox cut at the top, or a file
# that is no mail, is refused with the reason, and nothing is written.
sep='From a@example.org Tue Mar  5 15:45:10 2002'
tail -n +2 "$work/list.mbox" >"$work/cut.mbox"
{ printf '\357\273\277\n'; cat "$work/list.mbox"; } >"$work/bom.mbox"
sed -n '2,7p' "$work/list.mbox" >"$work/saved.mbox"
mkdir "$work/kinds"
while IFS='|' read -r file want; do
  rm -f "$work/kinds"/*
  "$tool" --folder "$work/kinds" --forum 5 "$work/$file" 2>"$work/err"; code=$?
  check "$file: exit and summary" "$want" "$code|$(tail -n 1 "$work/err" | sed "s#$work/##g")"
  [ "$code" = 1 ] && check "$file: nothing written" "" "$(ls "$work/kinds")"
done <<'CASES'
bom.mbox|0|mirt-import: 2 message(s) in 1 topic(s) written to forum 5 (Forum 5) in kinds/
saved.mbox|0|mirt-import: 1 message(s) in 1 topic(s) written to forum 5 (Forum 5) in kinds/
cut.mbox|1|mirt-import: nothing written: cut.mbox: no "From " line begins it, so it is not an mbox, yet 1 line further on begins a message (the first at byte 202): a mailbox cut at the top? Put a "From " line before its first message to import it
junk.txt|1|mirt-import: nothing written: junk.txt: neither an mbox (no "From " line begins it) nor a mail message (no header field begins it)
CASES

# Duplicates: one line sums them up, thousands grouped; --verbose names each.
for i in $(seq 1 1200); do
  printf 'From m@x Tue Mar  5 15:45:10 2002\nFrom: m@x\nSubject: n%d\nMessage-ID: <%d@x>\n\nb\n\n' "$i" "$i"
done >"$work/many.mbox"
mkdir "$work/dups"
"$tool" --folder "$work/dups" --forum 5 "$work/many.mbox" "$work/many.mbox" 2>"$work/err"; code=$?
check "duplicates: exit and the one line" \
      "0|mirt-import: 1,200 message(s) in 1,200 topic(s) written to forum 5 (Forum 5) in $work/dups/; 1,200 duplicates skipped" \
      "$code|$(cat "$work/err")"
"$tool" --folder "$work/dups" --forum 5 --replace --verbose "$work/many.mbox" "$work/many.mbox" 2>"$work/err"
check "--verbose names each duplicate" "1201|mirt-import: duplicate skipped: $work/many.mbox, message 1 (byte 0): Message-ID <1@x> was read before" \
      "$(wc -l <"$work/err")|$(head -n 1 "$work/err")"
check "help names --verbose" "1" "$("$tool" --help | grep -c -e '^  --verbose')"

# Maildir++: the sub-folders come with their Maildir, each message saying
# its folder; what is left out is named.
mkdir -p "$work/mdpp/cur" "$work/mdpp/.Sent/cur" "$work/mdpp/.Lists.dev/new" "$work/mdpp/.Trash/cur" "$work/mdpp-archive"
printf 'From: a@x\nSubject: in\nMessage-ID: <i@x>\n\nbody\n' >"$work/mdpp/cur/1.h:2,S"
printf 'From: a@x\nSubject: sent\nMessage-ID: <s@x>\n\nbody\n' >"$work/mdpp/.Sent/cur/2.h:2,S"
printf 'From: a@x\nSubject: list\nMessage-ID: <l@x>\n\nbody\n' >"$work/mdpp/.Lists.dev/new/3.h"
printf 'From: a@x\nSubject: gone\nMessage-ID: <g@x>\n\nbody\n' >"$work/mdpp/.Trash/cur/4.h"
"$tool" --folder "$work/mdpp-archive" --forum 5 "$work/mdpp" 2>"$work/err"; code=$?
check "Maildir++ import" "0|mirt-import: $work/mdpp/.Trash: the trash folder \"Trash\" is not imported with its Maildir; name it as a source to import it
mirt-import: 3 message(s) in 3 topic(s) written to forum 5 (Forum 5) in $work/mdpp-archive/" "$code|$(cat "$work/err")"
check "each message's folder" "Folder:  Lists/dev|Folder:  Sent|" "$(grep -a '^Folder:' "$work/mdpp-archive/FORUM5.DAT" | tr '\n' '|')"

# Progress: on a terminal one line is redrawn through every stage, the search
# index's too (a store of 4 MB or more has one); without a terminal, none.
if command -v script >/dev/null; then
  body=$(head -c 4000 /dev/zero | tr '\0' 'w')
  for i in $(seq 1 1100); do
    printf 'From m@x Tue Mar  5 15:45:10 2002\nFrom: m@x\nSubject: t%d\nMessage-ID: <t%d@x>\n\n%s\n\n' "$i" "$i" "$body"
  done >"$work/large.mbox"
  mkdir "$work/progress"
  script -qec "'$tool' --folder '$work/progress' --forum 5 '$work/large.mbox'" /dev/null >"$work/tty" 2>&1
  shown=$(tr '\r' '\n' <"$work/tty" | sed 's/\x1b\[K//g')
  for stage in "listing the sources" "messages, " "grouping 1,100 messages into topics" "writing " " topics, " \
               "saving the forum" "search index, " " MB/s, " " left"; do
    case "$shown" in *"$stage"*) ;; *) echo "FAIL progress on a terminal lacks \"$stage\""; fail=1;; esac
  done
  check "progress line cleared before the summary" "1" \
        "$(grep -c $'\r\033\\[Kmirt-import: 1,100 message(s) in 1,100 topic(s) written' "$work/tty")"
  "$tool" --folder "$work/progress" --forum 5 --replace "$work/large.mbox" 2>"$work/err"
  check "no progress without a terminal" "0" "$(grep -c -e $'\r' -e $'\033' "$work/err")"
  # An import that finds nothing new still brings a missing index up to date,
  # and says nothing of an index that was.
  rm -f "$work/progress/FORUM5.NGX" "$work/progress/FORUM5.NGT"
  "$tool" --folder "$work/progress" --forum 5 "$work/large.mbox" 2>"$work/err"; code=$?
  check "nothing new: the missing index is built" "0|1|1" \
        "$code|$(ls "$work/progress" | grep -c '^FORUM5.NGX$')|$(grep -c 'search index of forum 5' "$work/err")"
  "$tool" --folder "$work/progress" --forum 5 "$work/large.mbox" 2>"$work/err"; code=$?
  check "nothing new, index up to date: not mentioned" "0|0" "$code|$(grep -c 'search index' "$work/err")"
  rm -f "$work/large.mbox"
else
  echo "note: no script(1): the progress line on a terminal is not checked"
fi

# Adding: a forum that mirt-import wrote takes only new mail by default; the
# summary says what was new, what it held, and what became of the topics.
mkdir "$work/add"
"$tool" --folder "$work/add" --forum 5 "$work/list.mbox" 2>/dev/null
cp "$work/list.mbox" "$work/grown.mbox"
"$tool" --folder "$work/add" --forum 5 "$work/grown.mbox" 2>"$work/err"; code=$?
check "add of held mail exit" 0 "$code"
check "add of held mail summary" \
      "mirt-import: 0 new message(s) added to forum 5 (Forum 5) in $work/add/: 0 topic(s) added, 0 updated; 2 already held; 1 topic(s) in all" \
      "$(tail -n 1 "$work/err")"
cat >>"$work/grown.mbox" <<'MBOX'

From d@example.org Wed Mar  6 15:45:10 2002
From: D <d@example.org>
Subject: Re: First
Date: Wed, 6 Mar 2002 15:45:10 +0100
Message-ID: <3@example.org>
In-Reply-To: <1@example.org>

three

From e@example.org Thu Mar  7 15:45:10 2002
From: E <e@example.org>
Subject: Second
Date: Thu, 7 Mar 2002 15:45:10 +0100
Message-ID: <4@example.org>

four
MBOX
old_store=$(stat -c %s "$work/add/FORUM5.DAT")
"$tool" --folder "$work/add" --forum 5 "$work/grown.mbox" 2>"$work/err"; code=$?
check "add exit" 0 "$code"
check "add summary" \
      "mirt-import: 2 new message(s) added to forum 5 (Forum 5) in $work/add/: 1 topic(s) added, 1 updated; 0 already held; 2 topic(s) in all" \
      "$(tail -n 1 "$work/err")"
check "topics" "First|Second|" "$(cut -f1 "$work/add/FORUM5.IDX" | tr '\n' '|')"
check "the updated topic's text follows the old store" "$((old_store + 1))" "$(head -n 1 "$work/add/FORUM5.IDX" | cut -f5)"
"$tool" --folder "$work/add" --forum 5 "$work/grown.mbox" 2>"$work/err"; code=$?
check "add again exit" 0 "$code"
check "add again summary" \
      "mirt-import: forum 5 (Forum 5) in $work/add/ is up to date: 0 new messages, 0 already held; 2 topic(s) in all" \
      "$(tail -n 1 "$work/err")"
before=$(cut -f1-3 "$work/add/FORUM5.IDX" | sort)
"$tool" --folder "$work/add" --forum 5 --compact 2>"$work/err"; code=$?
check "compact exit" 0 "$code"
check "compact summary" \
      "mirt-import: 0 new message(s) added to forum 5 (Forum 5) in $work/add/: 0 topic(s) added, 0 updated; 0 already held; 2 topic(s) in all; store compacted" \
      "$(tail -n 1 "$work/err")"
check "compact keeps the topics" "$before" "$(cut -f1-3 "$work/add/FORUM5.IDX" | sort)"
check "compact leaves no unused byte" "$(stat -c %s "$work/add/FORUM5.DAT")" \
      "$(awk -F '\t' '{n += $6} END {print n}' "$work/add/FORUM5.IDX")"
if [ -n "$search" ]; then
  check "the updated topic is found" "First" "$("$search" --folder "$work/add" find --scope 5 three 2>/dev/null | cut -f1)"
fi
# Importing a source again without --forum adds to the forum it went into,
# however the path is written, and says how many messages were new; a new
# source still makes a new forum, and sources of two forums are refused.
mkdir "$work/twice"; cp "$work/list.mbox" "$work/again.mbox"
(cd "$work" && "$tool" --folder "$work/twice" --name Lists again.mbox 2>/dev/null)
"$tool" --folder "$work/twice" --name again.mbox "$work/./again.mbox" 2>"$work/err"; code=$?
check "same mbox again: up to date" \
      "0|mirt-import: forum 1 was imported from $work/./again.mbox before: adding to it
mirt-import: forum 1 (Lists) in $work/twice/ is up to date: 0 new messages, 0 already held; 1 topic(s) in all" \
      "$code|$(cat "$work/err")"
cp "$work/grown.mbox" "$work/again.mbox"
"$tool" --folder "$work/twice" "$work/again.mbox" 2>"$work/err"; code=$?
check "same mbox grown: the new mail counted" \
      "0|mirt-import: 2 new message(s) added to forum 1 (Lists) in $work/twice/: 1 topic(s) added, 1 updated; 0 already held; 2 topic(s) in all" \
      "$code|$(grep -v 'search index' "$work/err" | tail -n 1)"
mkdir -p "$work/md/cur" "$work/md/new" "$work/md/tmp"
printf 'From: M <m@x>\nSubject: Maildir\nDate: Fri, 8 Mar 2002 12:30:00 +0000\nMessage-ID: <md1@x>\n\nm\n' \
  >"$work/md/cur/1.host:2,S"
"$tool" --folder "$work/twice" "$work/md" 2>/dev/null
printf 'From: M <m@x>\nSubject: Re: Maildir\nDate: Fri, 8 Mar 2002 13:00:00 +0000\nMessage-ID: <md2@x>\nIn-Reply-To: <md1@x>\n\nn\n' \
  >"$work/md/new/2.host"
"$tool" --folder "$work/twice" --add "$work/md/" 2>"$work/err"; code=$?
check "same Maildir again with --add" \
      "0|mirt-import: 1 new message(s) added to forum 2 (Character Stories and Bios) in $work/twice/: 0 topic(s) added, 1 updated; 0 already held; 1 topic(s) in all" \
      "$code|$(grep -v 'search index' "$work/err" | tail -n 1)"
check "one forum per source" "FORUM1.DAT FORUM1.DB FORUM1.IDX FORUM2.DAT FORUM2.DB FORUM2.IDX FORUMNAMES.TXT" \
      "$(ls "$work/twice" | grep -v NG | tr '\n' ' ' | sed 's/ $//')"
check "a forum found by its source keeps its name" "1=Lists" "$(tr -d '\r' <"$work/twice/FORUMNAMES.TXT")"
"$tool" --folder "$work/twice" "$work/md" "$work/again.mbox" 2>"$work/err"; code=$?
check "sources of two forums" \
      "1|mirt-import: nothing written: the sources were imported into different forums (1 and 2); import them one forum at a time, or choose one with --forum N" \
      "$code|$(cat "$work/err")"
"$tool" --folder "$work/twice" --forum 3 "$work/again.mbox" 2>/dev/null; code=$?
check "--forum still writes where it says" "0|FORUM3.IDX" "$code|$(ls "$work/twice" | grep FORUM3.IDX)"
rm -rf "$work/twice" "$work/md"
# A forum that another program wrote is replaced, never added to.
printf 'Theirs\tX\tMarch 05, 2002 03:45 PM\t0\t1\t5\n' >"$work/add/FORUM6.IDX"; printf 'hello' >"$work/add/FORUM6.DAT"
"$tool" --folder "$work/add" --forum 6 --add "$work/list.mbox" 2>"$work/err"; code=$?
check "--add without database exit" 1 "$code"
check "--add without database message" \
      "mirt-import: nothing written: forum 6 was not written by mirt-import (it has no FORUM6.DB), so nothing can be added to it; import without --add to replace it" \
      "$(tail -n 1 "$work/err")"
check "--add without database keeps the forum" "hello" "$(cat "$work/add/FORUM6.DAT")"
"$tool" --folder "$work/add" --forum 6 --compact 2>"$work/err"; code=$?
check "--compact without database exit" 1 "$code"
"$tool" --folder "$work/add" --forum 6 "$work/list.mbox" 2>"$work/err"; code=$?
check "replaced without --add" "0|First" "$code|$(cut -f1 "$work/add/FORUM6.IDX")"
for bad in "--add x" "--compact" "--forum 5 --add --replace x" "--forum 5 --replace"; do
  "$tool" --folder "$work/add" $bad >/dev/null 2>&1; code=$?
  check "usage error '$bad' exit" 2 "$code"
done
check "help names --add and --compact" "2" "$("$tool" --help | grep -c -e '^  --add' -e '^  --compact')"

# Memory-limited imports need a build without the address sanitizer, which
# reserves terabytes of address space.
if ldd "$tool" | grep -q libasan; then
  echo "memory-limited imports skipped: $tool is built with the address sanitizer"
else
# A message of a million header lines (GMime would need over 500 MB for it)
# among good ones, imported with 300 MB of address space: the good ones go
# in, the bad one is named, and the import is not aborted.
{
  printf 'From a@x Tue Mar  5 15:45:10 2002\nFrom: a@x\nSubject: good one\nMessage-ID: <g1@x>\n\nbody\n\n'
  printf 'From b@x Tue Mar  5 15:45:10 2002\nFrom: b@x\nSubject: bad\n'
  yes 'X-Header: value' | head -n 1000000
  printf '\nbody\n\nFrom c@x Tue Mar  5 15:45:10 2002\nFrom: c@x\nSubject: good two\nMessage-ID: <g2@x>\n\nbody\n'
} >"$work/headers.mbox"
mkdir "$work/limited"
(ulimit -v 300000; "$tool" --folder "$work/limited" --forum 3 "$work/headers.mbox" 2>"$work/err"); code=$?
check "memory-limited import exit" 0 "$code"
check "memory-limited import report" "mirt-import: skipped $work/headers.mbox, message 2 (byte 88): more than 50000 header lines
mirt-import: 2 message(s) in 2 topic(s) written to forum 3 (General Discussion) in $work/limited/; 1 skipped (1 more than 50000 header lines)" \
      "$(cat "$work/err")"
rm "$work/headers.mbox"

# A message of 32 MB of text with 130 MB of address space: GLib's growing
# buffers ended the process; now the message is skipped for want of memory
# (or imported, should the limit leave enough), never the whole import.
{
  printf 'From a@x Tue Mar  5 15:45:10 2002\nFrom: a@x\nSubject: good one\nMessage-ID: <g1@x>\n\nbody\n\n'
  printf 'From b@x Tue Mar  5 15:45:10 2002\nFrom: b@x\nSubject: large\n\n'
  yes 'line of text' | head -c 33554432
  printf '\nFrom c@x Tue Mar  5 15:45:10 2002\nFrom: c@x\nSubject: good two\nMessage-ID: <g2@x>\n\nbody\n'
} >"$work/large.mbox"
(ulimit -v 130000; "$tool" --folder "$work/limited" --forum 3 --replace "$work/large.mbox" 2>"$work/err"); code=$?
check "large message with little memory exit" 0 "$code"
case "$(tail -n 1 "$work/err")" in
  *"2 message(s) in 2 topic(s)"*"; 1 skipped (1 not enough memory)" | *"3 message(s) in 3 topic(s)"*) ;;
  *) check "large message with little memory report" "2 or 3 messages, none lost but for memory" "$(cat "$work/err")" ;;
esac
check "good messages kept" "good one good two" "$(cut -f1 "$work/limited/FORUM3.IDX" | grep good | tr '\n' ' ' | sed 's/ $//')"
rm "$work/large.mbox"
fi

# Control characters in a file name are shown escaped, never sent.
mkdir -p "$work/md/cur" "$work/md/new" "$work/md/tmp"
printf 'From: a@x\nSubject: ok\n\nbody\n' >"$work/md/cur/1.ok"
printf 'no header\n' >"$work/md/new/2.x"$'\033[2J\nx'
mkdir "$work/md-archive"
"$tool" --folder "$work/md-archive" "$work/md" 2>"$work/err"; code=$?
check "maildir with a control character exit" 0 "$code"
check "control characters escaped" "mirt-import: skipped $work/md/new/2.x\\x1B[2J\\x0Ax: not a mail message" \
      "$(head -n 1 "$work/err")"
check "no raw escape sent" "0" "$(grep -c $'\033' "$work/err")"

# A name the archive's code page cannot hold is refused, not stored as "?".
before=$(cat "$work/FORUMNAMES.TXT")
"$tool" --folder "$work" --forum 2 --name "$(printf '\320\226')urnal" "$work/list.mbox" 2>"$work/err"; code=$?
check "name outside the code page exit" 2 "$code"
check "name outside the code page message" \
      "mirt-import: --name holds U+0416, which the archive's code page (Windows-1252) cannot hold" "$(cat "$work/err")"
check "names file kept" "$before" "$(cat "$work/FORUMNAMES.TXT")"
"$tool" --folder "$work" --forum 2 --name "$(printf '\342\202\254') list" "$work/list.mbox" 2>/dev/null
check "euro sign taken" "2=$(printf '\200') list" "$(tr -d '\r' <"$work/FORUMNAMES.TXT")"
# The name is read in the locale's character set: a Latin-9 terminal sends
# the euro sign as byte A4, which is not the euro sign in Windows-1252.
if mkdir -p "$work/locale" && localedef -i de_DE -f ISO-8859-15 "$work/locale/de_DE.ISO-8859-15" 2>/dev/null ||
   [ -d "$work/locale/de_DE.ISO-8859-15" ]; then
  LOCPATH="$work/locale" LC_ALL=de_DE.ISO-8859-15 \
    "$tool" --folder "$work" --forum 2 --name "Caf$(printf '\351') $(printf '\244')" "$work/list.mbox" 2>/dev/null
  check "Latin-9 name" "2=Caf$(printf '\351') $(printf '\200')" "$(tr -d '\r' <"$work/FORUMNAMES.TXT")"
  LOCPATH="$work/locale" LC_ALL=de_DE.ISO-8859-15 \
    "$tool" --folder "$work" --forum 2 --name "$(printf '\275')uvre" "$work/list.mbox" 2>/dev/null; code=$?
  check "Latin-9 oe ligature" "0|2=$(printf '\234')uvre" "$code|$(tr -d '\r' <"$work/FORUMNAMES.TXT")"
else
  echo "note: no ISO-8859-15 locale could be made; the Latin-9 name is not checked"
fi

# Forum numbers: --forum 7 writes forum 7; without --forum each import makes
# the next free forum (1 to 3, then 5 on, never the favorites' 4); 4 and 100
# are refused with a message, and nothing is written. (Each import below
# reads a source of its own: one imported before would go on into its forum.)
mkdir "$work/numbered"
"$tool" --folder "$work/numbered" --forum 7 --name "Kernel list" "$work/list.mbox" 2>"$work/err"; code=$?
check "--forum 7 exit" 0 "$code"
check "--forum 7 summary" "mirt-import: 2 message(s) in 1 topic(s) written to forum 7 (Kernel list) in $work/numbered/" \
      "$(cat "$work/err")"
check "--forum 7 files" "FORUM7.DAT FORUM7.DB FORUM7.IDX FORUMNAMES.TXT" "$(cd "$work/numbered" && echo *)"
check "--forum 7 name line" "7=Kernel list" "$(tr -d '\r' <"$work/numbered/FORUMNAMES.TXT")"
for want in 1 2 3 5 6; do
  cp "$work/list.mbox" "$work/list$want.mbox"
  "$tool" --folder "$work/numbered" "$work/list$want.mbox" 2>"$work/err"; code=$?
  check "default numbering exit ($want)" 0 "$code"
  case "$want" in 1) name="Bug Reports and Suggestions";; 2) name="Character Stories and Bios";;
                  3) name="General Discussion";; *) name="Forum $want";; esac
  check "default numbering gives $want" \
        "mirt-import: 2 message(s) in 1 topic(s) written to forum $want ($name) in $work/numbered/" "$(cat "$work/err")"
done
check "no favorites written" "" "$(ls "$work/numbered" | grep -i '^forum4')"
if [ -n "$search" ]; then
  check "mirt-search lists the imported forums" "1|2|3|4|5|6|7|" \
        "$("$search" --folder "$work/numbered" forums 2>/dev/null | cut -f1 | tr '\n' '|')"
  check "mirt-search reads forum 7" "First${IFS:2:1}7" \
        "$("$search" --folder "$work/numbered" list 7 2>/dev/null | cut -f1,7 | tr '\t' "${IFS:2:1}")"
fi
ls "$work/numbered" >"$work/before"
for refused in "4|mirt-import: forum 4 is the favorites, which an import cannot write: choose 1 to 3 or 5 to 99" \
               "100|mirt-import: --forum needs a number 1 to 3 or 5 to 99" \
               "07|mirt-import: --forum needs a number 1 to 3 or 5 to 99"; do
  n=${refused%%|*}
  "$tool" --folder "$work/numbered" --forum "$n" "$work/list.mbox" 2>"$work/err"; code=$?
  check "--forum $n refused: exit" 2 "$code"
  check "--forum $n refused: message" "${refused#*|}" "$(head -n 1 "$work/err")"
done
check "refusals write nothing" "$(cat "$work/before")" "$(ls "$work/numbered")"
# Every number taken: nothing is replaced without --forum.
for n in $(seq 8 99); do : >"$work/numbered/FORUM$n.IDX"; done
cp "$work/list.mbox" "$work/list8.mbox"
"$tool" --folder "$work/numbered" "$work/list8.mbox" 2>"$work/err"; code=$?
check "all numbers taken: exit" 1 "$code"
check "all numbers taken: message" \
      "mirt-import: nothing written: every forum number (1 to 3, 5 to 99) is taken in $work/numbered/; choose one to replace with --forum N" \
      "$(cat "$work/err")"
rm -rf "$work/numbered"

# Two imports started together into the next free forum: each gets its own
# number and both forums stay.
mkdir -p "$work/together"
# Big enough to be still reading when the small one starts.
awk 'BEGIN { for (i = 1; i <= 20000; i++)
  printf "From b@example.org Tue Mar  5 15:45:10 2002\nSubject: Big %d\nMessage-ID: <big%d@x>\n\nbig text %d\n\n", i, i, i }' \
  >"$work/big.mbox"
"$tool" --folder "$work/together" --name Big "$work/big.mbox" 2>"$work/err-big" & big=$!
"$tool" --folder "$work/together" --name Small "$work/list.mbox" 2>"$work/err-small"; small_code=$?
wait "$big"; big_code=$?
check "together: both done" "0 0" "$big_code $small_code"
check "together: two forums, named" "Big|Small|" "$(tr -d '\r' <"$work/together/FORUMNAMES.TXT" | cut -d= -f2 | sort | tr '\n' '|')"
bign=$(tr -d '\r' <"$work/together/FORUMNAMES.TXT" | grep '=Big$' | cut -d= -f1)
check "together: both written" "FORUM1.DAT FORUM1.DB FORUM1.IDX FORUM2.DAT FORUM2.DB FORUM2.IDX FORUMNAMES.TXT" \
      "$(ls "$work/together" | tr '\n' ' ' | sed 's/ $//')"
check "together: big forum whole" "20000" "$(wc -l <"$work/together/FORUM$bign.IDX")"

# A forum that another import holds (its reservation locked) is refused at
# once, before anything is read; a new forum skips its number.
exec 9>"$work/together/FORUM2.LOCK"
flock 9
printf 'adding\n' >&9
before=$(md5sum "$work/together"/FORUM2.*)
"$tool" --folder "$work/together" --forum 2 --add "$work/list.mbox" 2>"$work/err"; code=$?
check "busy add: exit" 1 "$code"
check "busy add: message" "mirt-import: forum 2 is busy: another import is adding to it" "$(cat "$work/err")"
check "busy add: forum untouched" "$before" "$(md5sum "$work/together"/FORUM2.*)"
"$tool" --folder "$work/together" --forum 2 --replace "$work/nonexistent.mbox" 2>"$work/err"; code=$?
check "busy replace: refused before reading" "1|mirt-import: forum 2 is busy: another import is adding to it" \
      "$code|$(cat "$work/err")"
exec 9>&-
# Its holder gone, the number is free again for the import that asks.
"$tool" --folder "$work/together" --forum 2 --add "$work/list.mbox" 2>"$work/err"; code=$?
check "after the holder: exit" 0 "$code"
check "after the holder: no reservation left" "" "$(ls "$work/together" | grep LOCK)"

# What killed writers left (temporary files of a dead process, a stale
# reservation, an index commit's files) is gone once a program opens the
# folder, and the number of a forum that never committed is free again.
dead=$(bash -c 'echo $$')
for f in FORUM5.DAT FORUM5.IDX FORUM5.DB FORUM5.COMMIT FORUM1.NGX FORUM1.NGT FORUM1.NGX-commit; do
  printf 'x' >"$work/together/$f.tmp-$dead"
done
: >"$work/together/FORUM5.LOCK"
printf 'x' >"$work/together/FORUMNAMES.TXT.tmp-$dead"
if [ -n "$search" ]; then
  "$search" --folder "$work/together" forums >/dev/null 2>&1
  check "mirt-search clears what dead writers left" \
        "FORUM1.DAT FORUM1.DB FORUM1.IDX FORUM2.DAT FORUM2.DB FORUM2.IDX FORUMNAMES.TXT" \
        "$(ls "$work/together" | tr '\n' ' ' | sed 's/ $//')"
fi
for f in FORUM3.DAT FORUM3.COMMIT FORUM1.NGT; do printf 'x' >"$work/together/$f.tmp-$dead"; done
: >"$work/together/FORUM3.LOCK"
# (a source that no forum here was imported from: list.mbox would go on
# into its forum)
cp "$work/list.mbox" "$work/fresh.mbox"
"$tool" --folder "$work/together" "$work/fresh.mbox" 2>"$work/err"; code=$?
check "a dead import's number is free again" \
      "0|mirt-import: 2 message(s) in 1 topic(s) written to forum 3 (General Discussion) in $work/together/" \
      "$code|$(cat "$work/err")"
check "mirt-import clears what dead writers left" \
      "FORUM1.DAT FORUM1.DB FORUM1.IDX FORUM2.DAT FORUM2.DB FORUM2.IDX FORUM3.DAT FORUM3.DB FORUM3.IDX FORUMNAMES.TXT" \
      "$(ls "$work/together" | tr '\n' ' ' | sed 's/ $//')"
rm -rf "$work/together"

for bad in "" "--forum" "--forum 4 x" "--forum 0 x" "--forum 100 x" "--forum -5 x" "--forum 5x x" "--name '' x" "--url-template https://x/ x" \
           "--url-template 'https://x/{msgid} y' x" "--frob x" "--folder"; do
  eval "\"$tool\" $bad" >/dev/null 2>&1; code=$?
  check "usage error '$bad' exit" 2 "$code"
done
check "help on stdout" 0 "$("$tool" --help >/dev/null 2>&1; echo $?)"

exit $fail
