#!/usr/bin/env bash
# Set-up and build, then the client's main job: the demo exam
# (examples/demo/exam) packed with tessera-pack, served with a local
# tessera-server on 127.0.0.1, and run by the client in Chromium. With a
# display the window is for a person; without one the scripted candidate
# (examples/demo/candidate.sh) takes the exam in headless Chromium, and the
# run succeeds only when the result it uploaded opens and holds its answers:
# the written ones, the typing counts, the saved Excel workbook and its
# marks, and the files saved in the comprehensive item.
#
# The Office items run in the real office suite (Calc and Writer, in
# windows of their own for a person, headless for the scripted candidate)
# when the build has its backend and the suite is installed, as
# scripts/setup.sh makes it; otherwise in the simulated Office.
#
#   run.sh [--verbose]
#
# --verbose shows the build's progress and every line between the scripted
# candidate and the client (otherwise kept in build/demo-run/candidate.log).
#
# The client runs as a copy in build/demo-run/bin with a settings file of
# its own (the exam server's address), so build/tessera.ini is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

verbose=0
for arg in "$@"; do
  case $arg in
    --verbose) verbose=1 ;;
    *) echo "usage: bash scripts/run.sh [--verbose]" >&2; exit 2 ;;
  esac
done
say() { echo "run: $*"; }

say "building the client, the task-switch library, the pack tool and the exam server ($(nproc) cores)..."
SETUP_QUIET=$((1 - verbose)) bash scripts/setup.sh tessera examina wscript tessera-pack tessera-server demo_exam

root=$PWD/build/demo-run
rm -rf "$root"
mkdir -p "$root/packs" "$root/uploads" "$root/bin"
# The demo exam as the build staged it, with the question workbook it wrote.
exam=build/demo/exam
./build/tessera-pack build "$exam" "$root/packs/demo.dat" >/dev/null
say "packed the demo exam into $root/packs/demo.dat"
# The real office suite when the client was built with its backend.
office=stand-in
if grep -Eqx 'TESSERA_HAVE_LIBREOFFICE:INTERNAL=(TRUE|ON|1)' build/CMakeCache.txt &&
  [ -x /usr/lib/libreoffice/program/soffice ]; then
  office=libreoffice
  say "the Office items run in the real office suite (Calc, Writer)"
else
  say "the Office items run in the simulated Office (the client was built without the real suite's backend)"
fi

# The local exam server on a free port, stopped when this script ends.
./build/tessera-server --packs "$root/packs" --uploads "$root/uploads" >"$root/server.out" 2>"$root/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$root/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$root/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "run: the exam server did not start" >&2; exit 1; }
server=http://127.0.0.1:$port
say "exam server at $server (uploads into $root/uploads)"

# A copy of the client whose settings file names the upload address; the
# task-switch library comes along, as the client loads it from its folder.
cp build/tessera build/libexamina.so build/wscript.exe "$root/bin/"
# The comprehensive item works on a desktop folder of this run, never the user's.
export XDG_DESKTOP_DIR=$root/desktop
mkdir -p "$XDG_DESKTOP_DIR"
printf '[demo]\r\nserver=%s/upload\r\n' "$server" >"$root/bin/tessera.ini"
client=$root/bin/tessera
code=155F544653584566  # the start code of candidate D2026001
# One client at a time: a second one ends at once, without a window or a
# word, while the first holds its lock; say so before starting it.
lock=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}/tessera-$(id -u)}/tessera.lock
if [ -e "$lock" ] && ! flock -n "$lock" true 2>/dev/null; then
  echo "run: another client is running on this machine (it holds $lock); end it first" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
  say "starting the exam in a Chromium window on $DISPLAY: take it with the keyboard or the mouse"
  "$client" --browser=chromium --office="$office" -d "$server/demo.dat" -p "$root/client" -c "$code"
elif [ "$verbose" = 1 ]; then
  say "no display: the scripted candidate takes the exam in headless Chromium"
  bash examples/demo/candidate.sh "$client" "$server/demo.dat" "$root/client" -c "$code" --office="$office"
else
  say "no display: the scripted candidate takes the exam in headless Chromium (its traffic: $root/candidate.log)"
  bash examples/demo/candidate.sh "$client" "$server/demo.dat" "$root/client" -c "$code" --office="$office" >"$root/candidate.log" ||
    { echo "run: the scripted candidate failed; the last of its traffic:" >&2; tail -n 20 "$root/candidate.log" >&2; exit 1; }
fi

uploads=("$root"/uploads/upload-*.dat)
if [ ! -e "${uploads[0]}" ]; then
  echo "run: no result was uploaded" >&2
  exit 1
fi
result=${uploads[-1]}
say "uploaded result $result"
./build/tessera-pack extract "$result" "$root/result" >/dev/null
answers=$(find "$root/result" -iname answer.txt | head -1)
[ -n "$answers" ] || { echo "run: the result holds no answer.txt" >&2; exit 1; }
say "answers in the result ($answers):"
tr -d '\r' <"$answers" | sed 's/^/  /'
count() { tr -d '\r' <"$answers" | sed -n "s/^$1=//p" | grep . || echo none; }
say "typing counts (characters typed right): kana item t6 $(count t6), English item t7 $(count t7), romaji item t8 $(count t8)"
# The Excel item's answer: the question workbook as the candidate left it.
workbook=$(dirname "$answers")/X01.xlsx
question=$exam/item/X01/X01.xlsx
if [ -f "$workbook" ] && [ "$office" = libreoffice ]; then
  cells=$(/usr/bin/python3 -c 'import openpyxl, sys
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(", ".join("%s %s" % (c, ws[c].value if ws[c].value is not None else "empty") for c in ("B6", "B7")))' "$workbook")
  say "Excel item X01: the answer workbook $workbook ($cells)"
elif [ -f "$workbook" ]; then
  added=$(($(stat -c %s "$workbook") - $(stat -c %s "$question")))
  say "Excel item X01: the answer workbook $workbook ($added bytes more than the question workbook)"
else
  say "Excel item X01: no answer workbook in the result"
fi
say "Excel item X01 marked by its judge script: $(count x9)"
letter=$(dirname "$answers")/W01.docx
if [ -f "$letter" ]; then
  say "Word item W01: the answer document $letter, with the member list $(dirname "$answers")/tmp.mdb"
else
  say "Word item W01: no answer document in the result"
fi
say "Word item W01 marked by its judge script: $(count x10)"
comps=$(find "$root/result" -path '*C01/*' -type f -printf '%f ' 2>/dev/null)
say "comprehensive item C01: the saved files in the result: ${comps:-none}"
if [ -z "${DISPLAY:-}" ]; then
  # The sum entered, no average; the title written, no name field. The
  # judge reads the workbook's cells: the simulated Office changes a file's
  # bytes, not its cells, so there it finds no sum.
  sum_mark=true
  [ "$office" = libreoffice ] || sum_mark=false
  for answer in 'q1=SUM' 'q2=転送' 'q3=1,000 バイト' 'q4==SUM(A1:A5)' 'q5=Excel' 't6=28' 't7=44' 't8=42' "x9={\"b6\":$sum_mark, \"b7\":false}" 'x10={"title":true, "name":false}'; do
    grep -q "^$answer" "$answers" || { echo "run: the result lacks $answer" >&2; exit 1; }
  done
  if [ "$office" = libreoffice ]; then
    # Real files, as another program reads them: the formula in B6 of the
    # workbook, the title in the letter's text.
    /usr/bin/python3 -c 'import openpyxl, sys; sys.exit(openpyxl.load_workbook(sys.argv[1]).worksheets[0]["B6"].value != "=SUM(B2:B5)")' "$workbook" ||
      { echo "run: the result's X01.xlsx does not hold the candidate's sum in B6" >&2; exit 1; }
    unzip -p "$letter" word/document.xml | grep -q '販売会議のご案内' ||
      { echo "run: the result's W01.docx does not hold the candidate's title" >&2; exit 1; }
  else
    # The candidate's edit, saved: the question's bytes and what it typed.
    cmp -s "$workbook" <(cat "$question"; printf '=SUM(B2:B5)') ||
      { echo "run: the result's X01.xlsx is not the candidate's saved workbook" >&2; exit 1; }
    cmp -s "$letter" <(cat "$exam/item/W01/W01.docx"; printf '販売会議のご案内') ||
      { echo "run: the result's W01.docx is not the candidate's saved letter" >&2; exit 1; }
  fi
  cmp -s "$(dirname "$answers")/tmp.mdb" "$exam/item/W01/W01.mdb" ||
    { echo "run: the result lacks the Word item's member list tmp.mdb" >&2; exit 1; }
  [[ $comps == *invitation.txt* && $comps == *summary.csv* ]] ||
    { echo "run: the result lacks the comprehensive item's saved files" >&2; exit 1; }
fi
say "done"
