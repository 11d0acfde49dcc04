#!/usr/bin/env bash
# mirt-search on the small fixture archive: records on stdout only, counts and
# errors on stderr, exit codes 0, 1 and 2.
set -u
tool=$1
folder=$2
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf '%q' "$2")"; echo "  actual:   $(printf '%q' "$3")"; fail=1
  fi
}
tab=$'\t'

check "list" "Hero${tab}carol${tab}July 04, 2001 12:30 PM${tab}0${tab}1${tab}25${tab}2" \
      "$("$tool" --folder "$folder" list 2 2>/dev/null)"
check "list count on stderr" "1 topic(s)" "$("$tool" --folder "$folder" list 2 2>&1 >/dev/null)"
check "show" "le CAF$(printf '\311') menu"$'\r'"|'############################ REPLY ############################"$'\r'"|reply here"$'\r'"|" \
      "$("$tool" --folder "$folder" show 1 1 2>/dev/null | tr '\n' '|')"
check "show status" "Len:  92   Replies:  1" "$("$tool" --folder "$folder" show 1 1 2>&1 >/dev/null)"
# --hits marks with the viewer's matching: folded, every word, in the banner too.
check "show hits" "le [[CAF$(printf '\311')]] [[menu]]"$'\r'"|'############################ [[REPLY]] ############################"$'\r'"|[[reply]] here"$'\r'"|" \
      "$("$tool" --folder "$folder" show --hits "café MENU reply" --mode any 1 1 2>/dev/null | tr '\n' '|')"
check "show hits status" "Len:  92   Replies:  1   Hits:  4" \
      "$("$tool" --folder "$folder" show 1 1 --hits "café MENU reply" 2>&1 >/dev/null)"
check "show hits, exact phrase" "le [[CAF$(printf '\311') menu]]" \
      "$("$tool" --folder "$folder" show --mode exact --hits "café MENU" 1 1 2>/dev/null | head -1 | tr -d '\r')"
if command -v script >/dev/null; then
  check "show hits in colour on a terminal" "le CAF$(printf '\311') "$'\e'"[30;43mmenu"$'\e'"[0m" \
        "$(script -qec "'$tool' --folder '$folder' show --hits menu 1 1" /dev/null 2>/dev/null | head -1 | tr -d '\r')"
  check "show hits with NO_COLOR on a terminal" "le CAF$(printf '\311') [[menu]]" \
        "$(NO_COLOR=1 script -qec "'$tool' --folder '$folder' show --hits menu 1 1" /dev/null 2>/dev/null | head -1 | tr -d '\r')"
fi
check "find in forum order" "Crash on start|Hero|apple|" \
      "$(cd "$folder" && "$tool" find crashes 2>/dev/null | cut -f1 | tr '\n' '|')"
check "find utf-8 text folds" "Caf$(printf '\351') bug|Hero|" \
      "$("$tool" --folder "$folder" find "CAFÉ" 2>/dev/null | cut -f1 | tr '\n' '|')"
check "find any, marked" "Crash on start|Zebra|" \
      "$("$tool" --folder "$folder" find --mode any --marked 13 "program see" 2>/dev/null | cut -f1 | tr '\n' '|')"
check "find subject, one forum" "apple|" \
      "$("$tool" --folder "$folder" find --field subject --scope 3 PL 2>/dev/null | cut -f1 | tr '\n' '|')"
listed=$(mktemp)
"$tool" --folder "$folder" find crashes >"$listed" 2>/dev/null
check "find in listed results, grouped by forum" "apple|Hero|Crash on start|" \
      "$("$tool" --folder "$folder" find --scope results --listed "$listed" cr 2>/dev/null | cut -f1 | tr '\n' '|')"
rm -f "$listed"
check "sort date asc" "Caf$(printf '\351') bug|Crash on start|" \
      "$("$tool" --folder "$folder" sort 1 date asc 2>/dev/null | cut -f1 | tr '\n' '|')"
check "sort topic desc" "Zebra|apple|" "$("$tool" --folder "$folder" sort 3 topic desc 2>/dev/null | cut -f1 | tr '\n' '|')"

check "forums, built-in names" "1${tab}Bug Reports and Suggestions${tab}2|2${tab}Character Stories and Bios${tab}1|3${tab}General Discussion${tab}2|4${tab}Favorites${tab}0|" \
      "$("$tool" --folder "$folder" forums 2>/dev/null | tr '\n' '|')"
named=$(mktemp -d)
cp "$folder"/FORUM3.* "$named"/
printf '3=Kernel list\r\n2=\r\n' >"$named/FORUMNAMES.TXT"
check "forums, names file" "2${tab}Character Stories and Bios${tab}0|3${tab}Kernel list${tab}2|" \
      "$("$tool" --folder "$named" forums 2>/dev/null | sed -n 2,3p | tr '\n' '|')"
rm -rf "$named"

for bad in "" "list" "forums 1" "list 5" "show 1" "show --hits" "show --hits ' ' 1 1" "show --mode some 1 1" "sort 1 date up" "find" "find --mode some x" "frob" "find '  '"; do
  out=$(eval "\"$tool\" --folder \"$folder\" $bad" 2>/dev/null); code=$?
  check "usage error '$bad' exit" 2 "$code"
  check "usage error '$bad' stdout" "" "$out"
done
"$tool" --folder "$folder" show 1 7 >/dev/null 2>&1
check "show missing record" 1 "$?"

# Folders and files that are not there or not files: an error naming them.
# An import killed once its change was decided (the marker written, nothing
# renamed yet) is completed before anything is read: store and index belong
# together, and nothing of the import is left.
pending=$(mktemp -d)
cp "$folder"/FORUM3.* "$pending"/
dead=$(sh -c 'echo $$')
fresh=$'Topic: x\n\nSubject: Fresh\nAuthor:  fay, m\nDate:    May 05, 2005 05:05 AM\n\nNew.\n'
printf '%s' "$fresh" >"$pending/FORUM3.DAT.tmp-$dead"
printf 'Fresh\tfay\tMay 05, 2005 05:05 AM\t0\t1\t%d\n' "${#fresh}" >"$pending/FORUM3.IDX.tmp-$dead"
printf 'mirt pending replace\n%s\0%s\0%s\0%s\0' "$pending/FORUM3.DAT.tmp-$dead" "$pending/FORUM3.DAT" \
       "$pending/FORUM3.IDX.tmp-$dead" "$pending/FORUM3.IDX" >"$pending/FORUM3.COMMIT"
check "pending import completed" "Fresh|" "$("$tool" --folder "$pending" list 3 2>/dev/null | cut -f1 | tr '\n' '|')"
check "pending import shown whole" "Subject: Fresh" "$("$tool" --folder "$pending" show 3 0 2>/dev/null | sed -n 3p | tr -d '\r')"
check "pending import leaves nothing" "FORUM3.DAT|FORUM3.IDX|" "$(ls "$pending" | tr '\n' '|')"
rm -rf "$pending"

scratch=$(mktemp -d)
for bad in "--folder $scratch/none list 1" "--folder $folder/FORUM1.IDX list 1" \
           "--folder $folder find --scope results --listed $scratch x" \
           "--folder $folder find --scope results --listed $scratch/none x"; do
  out=$("$tool" $bad 2>"$scratch/err"); code=$?
  check "error '$bad' exit" 1 "$code"
  check "error '$bad' stdout" "" "$out"
  named=${bad#*"$scratch"}; named=${named%% *}
  case "$bad" in *FORUM1.IDX*) want="$folder/FORUM1.IDX/";; *) want="$scratch${named}";; esac
  grep -qF "$want" "$scratch/err" || { echo "FAIL error '$bad' names $want: $(cat "$scratch/err")"; fail=1; }
done
rm -rf "$scratch"

# A character Windows-1252 lacks can never be in a topic: refused, not turned into "?".
out=$("$tool" --folder "$folder" find "crash 😀" 2>&1 >/dev/null); code=$?
check "emoji exit" 2 "$code"
case "$out" in *U+1F600*) ;; *) echo "FAIL emoji message: $out"; fail=1;; esac
check "emoji finds nothing" "" "$("$tool" --folder "$folder" find "😀" 2>/dev/null)"
check "euro sign still searched" "0 topic(s)" "$("$tool" --folder "$folder" find "€" 2>&1 >/dev/null)"
# The favorites as the window keeps them. A change that a killed program left
# half done (the new store in place, the old index still there, the marker
# naming the index's rename) is completed before forum 4 is read, so no title
# shows another favorite's text.
fav=$(mktemp -d)
printf 'First\ta\td\t0\t1\t5\r\nSecond\tb\td\t1\t6\t6\r\n' >"$fav/Forum4.idx"
printf 'second' >"$fav/Forum4.dat"
printf 'Second\tb\td\t0\t1\t6\r\n' >"$fav/Forum4.idx.tmp-999999999"
{ printf 'mirt pending replace\n'
  printf '%s\0%s\0' "$fav/Forum4.dat.tmp-999999999" "$fav/Forum4.dat" "$fav/Forum4.idx.tmp-999999999" "$fav/Forum4.idx"
} >"$fav/Forum4.commit"
check "half-done favorites completed first" "Second|" "$("$tool" --folder "$fav" list 4 2>/dev/null | cut -f1 | tr '\n' '|')"
check "completed favorite's own text" "second" "$("$tool" --folder "$fav" show 4 0 2>/dev/null | tr -d '\r')"
check "no marker or temporary file left" "Forum4.dat|Forum4.idx|Forum4.lock|" "$(ls "$fav" | tr '\n' '|')"
rm -rf "$fav"

# A read-only archive keeps its favorites in the user's config folder, where
# the window puts them; mirt-search finds them there.
ro=$(mktemp -d); config=$(mktemp -d)
cp "$folder"/FORUM*.* "$ro"/
chmod 555 "$ro"
mounted=0
if [ -w "$ro" ]; then  # root writes anyway: a read-only bind mount stops it
  if mount --bind "$ro" "$ro" 2>/dev/null; then
    mounted=1
    mount -o remount,bind,ro "$ro" 2>/dev/null || { umount "$ro"; mounted=0; }
  fi
fi
if [ -w "$ro" ]; then
  echo "SKIP read-only archive: cannot make a read-only folder here"
else
  private="$config/mirt/archives/$(realpath "$ro" | sed -e 's/%/%25/g' -e 's#/#%2F#g')"
  mkdir -p "$private"
  printf 'Kept\tme\td\t0\t1\t14\r\n' >"$private/Forum4.idx"
  printf 'kept elsewhere' >"$private/Forum4.dat"
  check "read-only archive: favorites listed" "Kept|" \
        "$(XDG_CONFIG_HOME=$config "$tool" --folder "$ro" list 4 2>/dev/null | cut -f1 | tr '\n' '|')"
  check "read-only archive: favorite shown" "kept elsewhere" \
        "$(XDG_CONFIG_HOME=$config "$tool" --folder "$ro" show 4 0 2>/dev/null | tr -d '\r')"
  check "read-only archive: favorites counted" "4${tab}Favorites${tab}1" \
        "$(XDG_CONFIG_HOME=$config "$tool" --folder "$ro" forums 2>/dev/null | sed -n 4p)"
  check "read-only archive: favorites searched" "Kept|" \
        "$(XDG_CONFIG_HOME=$config "$tool" --folder "$ro" find --scope 4 elsewhere 2>/dev/null | cut -f1 | tr '\n' '|')"
fi
[ "$mounted" = 1 ] && umount "$ro"
chmod 755 "$ro"; rm -rf "$ro" "$config"
exit $fail
