#!/usr/bin/env bash
# mirt-search on the small fixture archive: records on stdout only, counts and
# errors on stderr, exit codes 0, 1 and 2; text in the locale's character set
# (UTF-8 here unless a case says otherwise), JSON Lines, the folder rule.
set -u
tool=$1
folder=$2
manual=${3:-}
unset LC_ALL LC_CTYPE LANGUAGE
export LANG=C.UTF-8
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
check "show" "le CAFÉ menu|'############################ REPLY ############################|reply here|" \
      "$("$tool" --folder "$folder" show 1 1 2>/dev/null | tr '\n' '|')"
check "show status" "Len:  92   Replies:  1" "$("$tool" --folder "$folder" show 1 1 2>&1 >/dev/null)"
# --hits marks with the viewer's matching: folded, every word, in the banner too.
check "show hits" "le [[CAFÉ]] [[menu]]|'############################ [[REPLY]] ############################|[[reply]] here|" \
      "$("$tool" --folder "$folder" show --hits "café MENU reply" --mode any 1 1 2>/dev/null | tr '\n' '|')"
check "show hits status" "Len:  92   Replies:  1   Hits:  4" \
      "$("$tool" --folder "$folder" show 1 1 --hits "café MENU reply" 2>&1 >/dev/null)"
check "show hits, exact phrase" "le [[CAFÉ menu]]" \
      "$("$tool" --folder "$folder" show --mode exact --hits "café MENU" 1 1 2>/dev/null | head -1)"
if command -v script >/dev/null; then
  check "show hits in colour on a terminal" "le CAFÉ "$'\e'"[30;43mmenu"$'\e'"[0m" \
        "$(script -qec "'$tool' --folder '$folder' show --hits menu 1 1" /dev/null 2>/dev/null | head -1 | tr -d '\r')"
  check "show hits with NO_COLOR on a terminal" "le CAFÉ [[menu]]" \
        "$(NO_COLOR=1 script -qec "'$tool' --folder '$folder' show --hits menu 1 1" /dev/null 2>/dev/null | head -1 | tr -d '\r')"
fi
check "find in forum order" "Crash on start|Hero|apple|" \
      "$("$tool" --folder "$folder" find crashes 2>/dev/null | cut -f1 | tr '\n' '|')"
check "find utf-8 text folds" "Café bug|Hero|" \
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
check "sort date asc" "Café bug|Crash on start|" \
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

# A forum an import added (7, named in FORUMNAMES.TXT) beside the first three:
# forums lists it after the favorites' number, list, show, find and sort take
# its number, the records carry it, and a number without files is an error.
added=$(mktemp -d)
cp "$folder"/FORUM* "$added"/
cp "$folder/FORUM3.IDX" "$added/FORUM7.IDX"; cp "$folder/FORUM3.DAT" "$added/FORUM7.DAT"
printf '7=Kernel list\r\n' >"$added/FORUMNAMES.TXT"
check "forums with forum 7" "3${tab}General Discussion${tab}2|4${tab}Favorites${tab}0|7${tab}Kernel list${tab}2|" \
      "$("$tool" --folder "$added" forums 2>/dev/null | sed -n '3,$p' | tr '\n' '|')"
check "list 7" "Zebra${tab}dave${tab}May 01, 2003 10:00 AM${tab}0${tab}1${tab}14${tab}7" \
      "$("$tool" --folder "$added" list 7 2>/dev/null | head -1)"
check "show 7 1" "crashes again" "$("$tool" --folder "$added" show 7 1 2>/dev/null)"
check "find --scope 7" "apple${tab}7|" \
      "$("$tool" --folder "$added" find --field subject --scope 7 PL 2>/dev/null | cut -f1,7 | tr '\n' '|')"
check "find all marked reaches 7" "apple${tab}3|apple${tab}7|" \
      "$("$tool" --folder "$added" find --field subject PL 2>/dev/null | cut -f1,7 | tr '\n' '|')"
check "find --marked with commas" "apple${tab}7|" \
      "$("$tool" --folder "$added" find --field subject --marked 1,2,7 PL 2>/dev/null | cut -f1,7 | tr '\n' '|')"
check "find --marked as digits" "apple${tab}3|apple${tab}7|" \
      "$("$tool" --folder "$added" find --field subject --marked 37 PL 2>/dev/null | cut -f1,7 | tr '\n' '|')"
check "json names forum 7" '"forum":7,"forum_name":"Kernel list","index":1}' \
      "$("$tool" --folder "$added" --format=json find --field subject --scope 7 PL 2>/dev/null | grep -o '"forum":.*')"
check "sort 7" "apple|Zebra|" "$("$tool" --folder "$added" sort 7 topic asc 2>/dev/null | cut -f1 | tr '\n' '|')"
for cmd in "list 8" "show 8 0" "sort 8 topic asc" "find --scope 8 x"; do
  out=$(eval "\"$tool\" --folder \"$added\" $cmd" 2>"$added/err"); code=$?
  check "'$cmd' without forum 8: exit" 1 "$code"
  check "'$cmd' without forum 8: message" "mirt-search: the archive has no forum 8" "$(cat "$added/err")"
  check "'$cmd' without forum 8: stdout" "" "$out"
done
rm -rf "$added"

for bad in "" "list" "forums 1" "list 100" "list 05" "find --scope 100 x" "find --marked 1,100 x" "show 1" "show --hits" "show --hits ' ' 1 1" "show --mode some 1 1" "sort 1 date up" "find" "find --mode some x" "frob" "find '  '"; do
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

# A folder that holds no archive (a mistyped --folder, a folder of photos) is
# said to be none by every command, which writes nothing into it; a real
# archive whose forums are empty still lists them.
noarch=$(mktemp -d)
mkdir "$noarch/photos" "$noarch/empty"
printf 'JFIF' >"$noarch/photos/cat.jpg"
for dir in "$noarch/photos" "$noarch/empty"; do
  before=$(ls -A "$dir")
  for cmd in "forums" "list 1" "list 4" "show 1 0" "find x" "find --scope 4 x" "sort 2 topic asc" "index"; do
    out=$("$tool" --folder "$dir" $cmd 2>"$noarch/err"); code=$?
    check "'$cmd' in ${dir##*/}: exit" 1 "$code"
    check "'$cmd' in ${dir##*/}: message" "mirt-search: no archive in $dir/" "$(cat "$noarch/err")"
    check "'$cmd' in ${dir##*/}: stdout" "" "$out"
  done
  check "nothing written into ${dir##*/}" "$before" "$(ls -A "$dir")"
done
: >"$noarch/empty/FORUM1.IDX"
check "an empty archive's forums" "1|2|3|4|/0" \
      "$("$tool" --folder "$noarch/empty" forums 2>/dev/null | cut -f1 | tr '\n' '|')/$?"
check "an empty archive's forum" "0 topic(s)/0" "$("$tool" --folder "$noarch/empty" list 2 2>&1 >/dev/null)/$?"
rm -rf "$noarch"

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
# Windows-1252 letters in the locale's character set: UTF-8 under a UTF-8
# locale and under C (whose set, ASCII, has none of them); --raw keeps the
# archive's bytes. Every line ends in LF alone, show's too.
letters=$(mktemp -d)
#        name     archive bytes   UTF-8
table=$'a-umlaut\t\xe4\tä
e-acute\t\xe9\té
sharp-s\t\xdf\tß
euro\t\x80\t€
left-double-quote\t\x93\t“
right-double-quote\t\x94\t”
left-single-quote\t\x91\t‘
right-single-quote\t\x92\t’
en-dash\t\x96\t–'
store=""; index=""
while IFS=$'\t' read -r name byte utf8; do
  text="Subject: Skytt${byte} ${name}"$'\r\n'"body ${byte}"$'\n'
  index+="Skytt${byte} ${name}${tab}J${byte}rg${tab}March 05, 2002 03:45 PM${tab}0${tab}$(( ${#store} + 1 ))${tab}${#text}"$'\n'
  store+=$text
done < <(LC_ALL=C; printf '%s\n' "$table")
LC_ALL=C printf '%s' "$store" >"$letters/FORUM1.DAT"
LC_ALL=C printf '%s' "$index" >"$letters/FORUM1.IDX"
row=0
while IFS=$'\t' read -r name byte utf8; do
  for lang in C.UTF-8 C POSIX; do
    check "list under $lang: $name" "Skytt${utf8} ${name}${tab}J${utf8}rg" \
          "$(LANG=$lang "$tool" --folder "$letters" list 1 2>/dev/null | sed -n "$((row + 1))p" | cut -f1,2)"
    check "show under $lang: $name" "Subject: Skytt${utf8} ${name}|body ${utf8}|" \
          "$(LANG=$lang "$tool" --folder "$letters" show 1 $row 2>/dev/null | tr '\n' '|')"
    check "find under $lang: $name" "Skytt${utf8} ${name}" \
          "$(LANG=$lang "$tool" --folder "$letters" find "${name} ${utf8}" 2>/dev/null | cut -f1)"
  done
  check "list --raw: $name" "Skytt${byte} ${name}" \
        "$("$tool" --folder "$letters" --raw list 1 2>/dev/null | sed -n "$((row + 1))p" | cut -f1)"
  check "show --raw: $name" "Subject: Skytt${byte} ${name}|body ${byte}|" \
        "$("$tool" --folder "$letters" show 1 $row --raw 2>/dev/null | tr '\n' '|')"
  row=$((row + 1))
done < <(LC_ALL=C; printf '%s\n' "$table")
check "no CR anywhere" "0" "$( { "$tool" --folder "$letters" list 1; for i in 0 1 2; do "$tool" --folder "$letters" show 1 $i; done; } 2>/dev/null | tr -cd '\r' | wc -c)"
# grep treats the output as text, not as a binary file.
check "grep finds a name" "Skyttä a-umlaut" "$("$tool" --folder "$letters" list 1 2>/dev/null | grep Skytt | head -1 | cut -f1)"

# Exit status: 0 found, 1 nothing found or a failure, 2 usage.
for c in "0|find Skytt" "1|find nowhere" "1|find --field author Skytt" "0|list 2" "2|find" "2|--format=xml list 1" \
         "2|--raw --format=json list 1" "2|--format=json show 1 0" "2|--null show 1 0" "2|--folder '' list 1" \
         "1|--folder $letters/missing list 1" "1|--folder $letters/missing find x"; do
  want=${c%%|*}; args=${c#*|}
  out=$(eval "\"$tool\" --folder \"$letters\" $args" 2>/dev/null); code=$?
  check "exit status of '$args'" "$want" "$code"
  [ "$want" = 0 ] || check "no records for '$args'" "" "$out"
done

# JSON Lines, read back by a JSON reader: every field named, strings in UTF-8.
if command -v python3 >/dev/null; then
  printf 'Say "hi" \\ \x1b\x81\x80\tq\x93\t13:00 nonsense\t7\t1\t4\n' >>"$letters/FORUM1.IDX"
  check "json fields" "Skyttä a-umlaut|Järg|March 05, 2002 03:45 PM|2002-03-05T15:45|0|1|33|1|Bug Reports and Suggestions|0|" \
        "$("$tool" --folder "$letters" --format=json list 1 2>/dev/null | head -1 | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print("|".join(str(r[k]) for k in ("subject", "author", "date", "date_iso", "number", "position", "length", "forum", "forum_name", "index")) + "|")')"
  check "json escapes and unparsable date" $'Say "hi" \\ \x1b\xc2\x81€|q“|None|7|9' \
        "$("$tool" --folder "$letters" list 1 --format json 2>/dev/null | tail -1 | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print("|".join(str(r[k]) for k in ("subject", "author", "date_iso", "number", "index")))')"
  listed=$(mktemp)
  printf 'Not in the forum\tx\td\t0\t1\t33\t1\n' >"$listed"
  check "json: one object per record in result order, with its place in the forum" "1 2|1 8|1 None|" \
        "$( { "$tool" --folder "$letters" find --format=json --field subject --mode any "sharp dash"
              "$tool" --folder "$letters" find --format=json --scope results --listed "$listed" Skytt; } 2>/dev/null |
            python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    print(r["forum"], r["index"], end="|")
print()')"
  rm -f "$listed"
  check "json forums" "4|Favorites|0" "$("$tool" --folder "$letters" forums --format=json 2>/dev/null | tail -1 | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline()); print(r["forum"], r["name"], r["topics"], sep="|")')"
fi

# --null: records end in NUL for xargs -0; a TAB-separated record stays one.
check "null records" "10" "$("$tool" --folder "$letters" --null list 1 2>/dev/null | tr -cd '\0' | wc -c)"
check "null records, no LF" "0" "$("$tool" --folder "$letters" list 1 --null 2>/dev/null | tr -cd '\n' | wc -c)"
check "null records through xargs -0" "Skyttä a-umlaut" \
      "$("$tool" --folder "$letters" --null find umlaut 2>/dev/null | xargs -0 -n1 printf '%s\n' | cut -f1)"
check "null json records" "2" \
      "$("$tool" --folder "$letters" --null --format=json find --mode any "umlaut acute" 2>/dev/null | tr '\0' '\n' | grep -c '^{')"
rm -rf "$letters"

# The folder: --folder, else the program's folder when it holds an archive,
# else $XDG_DATA_HOME/mirt, named on standard error when not given.
rule=$(mktemp -d)
mkdir -p "$rule/with" "$rule/without" "$rule/data/mirt"
cp "$tool" "$rule/with/mirt-search"; cp "$tool" "$rule/without/mirt-search"
cp "$folder"/FORUM2.* "$rule/with/"
cp "$folder"/FORUM3.* "$rule/data/mirt/"
check "program folder with an archive" "Hero|" \
      "$(cd "$rule" && XDG_DATA_HOME=$rule/data "$rule/with/mirt-search" list 2 2>/dev/null | cut -f1 | tr '\n' '|')"
check "program folder named" "mirt-search: archive folder $rule/with/ (the program's folder)" \
      "$(XDG_DATA_HOME=$rule/data "$rule/with/mirt-search" list 2 2>&1 >/dev/null | head -1)"
check "else the user's data folder" "Zebra|apple|" \
      "$(cd "$rule" && XDG_DATA_HOME=$rule/data "$rule/without/mirt-search" list 3 2>/dev/null | cut -f1 | tr '\n' '|')"
check "user's data folder named" "mirt-search: archive folder $rule/data/mirt/ (the user's data folder)" \
      "$(XDG_DATA_HOME=$rule/data "$rule/without/mirt-search" list 3 2>&1 >/dev/null | head -1)"
check "--folder wins, nothing said" "Crash on start|Café bug|/0 topic(s)" \
      "$(XDG_DATA_HOME=$rule/data "$rule/with/mirt-search" --folder "$folder" list 1 2>/dev/null | cut -f1 | tr '\n' '|')/$(XDG_DATA_HOME=$rule/data "$rule/with/mirt-search" --folder "$rule/data/mirt" list 2 2>&1 >/dev/null)"
err=$(XDG_DATA_HOME=$rule/data "$rule/with/mirt-search" frob 2>&1 >/dev/null); code=$?
check "an unknown command: no folder chosen" "2|mirt-search: unknown command frob" "$code|${err%%$'\n'*}"
out=$(XDG_DATA_HOME=$rule/none "$rule/without/mirt-search" list 1 2>&1); code=$?
check "missing data folder fails" 1 "$code"
case "$out" in *"cannot open folder $rule/none/mirt/"*) ;; *) echo "FAIL missing data folder message: $out"; fail=1;; esac
check "missing data folder is not made" "" "$(ls "$rule/none" 2>&1 | grep -v 'No such')"
rm -rf "$rule"
# index builds FORUM<n>.NGX; find reads through it (--verbose says so) and
# finds what --no-index finds; a damaged index is said and not used.
work=$(mktemp -d)
cp "$folder"FORUM* "$work"/
check "index of forum 1" "forum 1: built|0" "$("$tool" index --folder "$work" 1 2>&1 >/dev/null | cut -d: -f1-2 | tr '\n' '|')$?"
code=0; "$tool" --folder "$work" index 1 2>/dev/null || code=$?
check "index of forum 1 exit status" 0 "$code"
check "index file beside the archive" yes "$([ -s "$work/FORUM1.NGX" ] && echo yes)"
check "index up to date" "forum 1: the index is up to date" "$("$tool" --folder "$work" index 1 2>&1)"
for text in crashes menu "menu reply" zzzq; do
  check "find $text through the index" "$("$tool" --folder "$work" find --no-index --scope 1 "$text" 2>&1)" \
        "$("$tool" --folder "$work" find --scope 1 "$text" 2>&1)"
done
case "$("$tool" --folder "$work" --verbose find --scope 1 zzzq 2>&1 >/dev/null)" in
  *"forum 1: the index narrows the search"*) ;; *) echo "FAIL --verbose does not say the index was used"; fail=1;; esac
case "$("$tool" --folder "$work" find --scope 1 crashes --no-index --verbose 2>&1 >/dev/null)" in
  *"forum 1: scanned: the index is not used"*) ;; *) echo "FAIL --verbose does not say --no-index"; fail=1;; esac
printf 'x' | dd of="$work/FORUM1.NGX" bs=1 seek=$(($(wc -c <"$work/FORUM1.NGX") - 10)) conv=notrunc 2>/dev/null
case "$("$tool" --folder "$work" --verbose find --scope 1 zzzq 2>&1 >/dev/null)" in
  *"forum 1: scanned: the index is damaged"*) ;; *) echo "FAIL a damaged index is not said"; fail=1;; esac
check "find through a damaged index" "$("$tool" --folder "$work" find --no-index --scope 1 crashes 2>&1)" \
      "$("$tool" --folder "$work" find --scope 1 crashes 2>&1)"
code=0; "$tool" --folder "$work" index 0 2>/dev/null || code=$?
check "index of forum 0 is a usage error" 2 "$code"
rm -rf "$work"
# --any-author: a topic whose reply was written by the searched name is found
# only with it, in text and in JSON; --field author goes with it, no other.
authors=$(mktemp -d)
t1=$'Link: http://x/1\n\nSubject: Crash\nAuthor:  alice, a\n\nit crashes\n'"'"$'FOLLOW-UP\nSubject: Re: Crash\nAuthor:  Zoe Miller, <z@x>\n\nme too\n'
t2=$'Link: http://x/2\n\nSubject: Mode\nAuthor:  bob, b\n\nask zoe\n'
printf '%s' "$t1$t2" >"$authors/FORUM1.DAT"
printf 'Crash\talice\tMarch 05, 2002 03:45 PM\t0\t1\t%d\nMode\tbob\tMarch 06, 2002 03:45 PM\t1\t%d\t%d\n' \
  ${#t1} $((${#t1} + 1)) ${#t2} >"$authors/FORUM1.IDX"
code=0; "$tool" --folder "$authors" find --field author zoe >/dev/null 2>&1 || code=$?
check "a reply's author is not found by the first author's search" 1 "$code"
check "find --any-author" "Crash${tab}alice${tab}March 05, 2002 03:45 PM${tab}0${tab}1${tab}${#t1}${tab}1" \
      "$("$tool" --folder "$authors" find --any-author zoe 2>/dev/null)"
check "find --any-author, json" "Crash|alice|0|" \
      "$("$tool" --folder "$authors" --format=json find --field author --any-author --mode exact "ZOE MILLER" 2>/dev/null |
         python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line); print(r["subject"], r["author"], r["index"], sep="|", end="|")')"
code=0; "$tool" --folder "$authors" find --field subject --any-author zoe >/dev/null 2>&1 || code=$?
check "--any-author with another field is a usage error" 2 "$code"
rm -rf "$authors"
# --help and the manual list every command, the columns and the output options.
help=$("$tool" --help)
page=""
[ -n "$manual" ] && page=$(MANWIDTH=200 man -l "$manual" 2>/dev/null || sed 's/\\-/-/g' "$manual")
for word in forums list show find sort index --no-index --any-author --verbose --format=json --raw --null subject author date_iso position length forum_name; do
  case "$help" in *"$word"*) ;; *) echo "FAIL --help lacks $word"; fail=1;; esac
  if [ -n "$page" ]; then case "$page" in *"$word"*) ;; *) echo "FAIL the manual lacks $word"; fail=1;; esac; fi
done
for column in "1 subject" "2 author" "3 date" "4 a number" "5 position" "6 its length" "7 forum number"; do
  case "$help" in *"$column"*) ;; *) echo "FAIL --help does not name column $column"; fail=1;; esac
done
exit $fail
