#!/usr/bin/env bash
# The scripted candidate: runs the client on the demo exam in headless
# Chromium with the console driver attached (--console) and takes the exam
# as a person would, through the client's input: Enter on the start
# screen, a number key for each choice, the short answers typed into the
# answer field, Enter for each next question; the three typing items typed
# key by key (half-width kana as the kana layout's keys give them, を with
# Shift+0; romaji once with the guides as shown and once with other
# spellings, しゃ as its parts; a few wrong keys and Backspaces); in the
# Excel item its hands in Excel (the sum entered into B6, a dialog left
# open and then closed with Escape, a save), each state asked for; in the Word
# item an edit, a second document opened (which the client's watch closes)
# and a save; after each Office item a click on the exam window (the
# page put the application beside it, in front) before going on; two files
# saved into the desktop
# result folder of the comprehensive item, listed by doclist; the "はい" button of the client's
# confirmation box, and Enter on the end screen to close (the page has
# marked the Office items by then: their marks are printed). It follows the
# page through the screen the page keeps in the session's property file
# ("screen", read with the driver's own requests), and prints the typing
# counts the page stored and each document state ("docsaved") it asked for.
#
#   candidate.sh CLIENT LOCATION ROOT [CLIENT OPTIONS...]
#
# CLIENT is the tessera executable, LOCATION its -d (the demo pack, a file
# or a URL), ROOT its -p; further options (a start code "-c ...") go to the
# client as they are; with --office=libreoffice among them the Office items
# run in the real office suite, headless as this candidate's client is,
# where no dialog is ever shown, so that step is left out. Its progress, a few lines, goes to standard error. Every event line of the client is printed with
# "<-", every line sent with "->". Exit status 0 when the client ran the
# whole exam and ended with 0; 1 (after ending the client) when a step did
# not come within its time-out.
set -uo pipefail
trap '' PIPE  # a client that has ended makes sending fail, not the script
export LC_ALL=C.UTF-8  # characters are counted and numbered as Unicode

client=$1 location=$2 root=$3
shift 3
real_office=0
for arg in "$@"; do [[ $arg == --office=libreoffice ]] && real_office=1; done
step_timeout=${CANDIDATE_STEP_TIMEOUT:-60}

coproc CLIENT { exec "$client" --browser=chromium --headless --console -d "$location" -p "$root" "$@"; }
client_pid=$CLIENT_PID
exec {to_client}>&"${CLIENT[1]}" {from_client}<&"${CLIENT[0]}"

event=""
partial=""  # the start of a line that a time-out cut
send() {
  printf '%s\n' "$1" >&"$to_client"
  echo "-> $1"
}
# Reads the next event line into $event within $1 seconds (may be a
# fraction): status 0, or 1 on the time-out. The client's end is a failure,
# unless $2 is "end": then status 2.
next_event() {
  local chunk rc
  IFS= read -r -t "$1" chunk <&"$from_client"
  rc=$?
  if ((rc > 128)); then
    partial+=$chunk
    return 1
  fi
  event=$partial$chunk
  partial=""
  if ((rc != 0)); then
    [[ ${2:-} == end ]] && return 2
    fail "the client ended early (another client running? see its messages above)"
  fi
  echo "<- ${event:0:240}"
  return 0
}
note() { echo "candidate: $*" >&2; }
fail() {
  echo "candidate: $*" >&2
  kill "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
  exit 1
}
# Waits for an event line that contains $1.
expect() {
  local deadline=$((SECONDS + step_timeout))
  while ((SECONDS < deadline)); do
    next_event 1 && [[ $event == *"$1"* ]] && return 0
  done
  fail "no event with $1 within ${step_timeout}s"
}
# Asks the client for $1 (a path below http://cbt/) with the driver's own
# request; its body, as the event line gives it, in $body. Status 1 when no
# answer came within 5 seconds.
body=""
request() {
  local url="http://cbt/$1"
  send "{\"get\":\"$url\"}"
  while next_event 5; do
    [[ $event == *'"event":"response","url":"'"$url"'"'* ]] || continue
    body=${event#*'"body":"'}
    body=${body%'"}'}
    return 0
  done
  return 1
}
# Waits until the page shows the screen $1.
await_screen() {
  local deadline=$((SECONDS + step_timeout))
  while ((SECONDS < deadline)); do
    request cmd/get/screen && [[ $body == "$1" ]] && return 0
    next_event 0.5  # the page's own events meanwhile
  done
  fail "the page did not show the screen $1 within ${step_timeout}s"
}
# The candidate's hands in an Office application $1: an action $2
# and its further keys (JSON members), answered with the application's
# state (in $event).
office() {
  send "{\"office\":{\"app\":\"$1\",\"action\":\"$2\"${3:+,$3}}}"
  expect '"event":"office","app":"'"$1"'","action":"'"$2"'"'
}
# Asks for the state of application $1's document as the page does, and
# says it.
docsaved() {
  request "cmd/docsaved/$1" || fail "no answer to docsaved/$1"
  note "docsaved $1: $body"
  [[ $body == "$2" ]] || fail "docsaved answered $body, not $2"
}
press() {
  send "{\"keydown\":$1}"
  send "{\"keyup\":$1}"
}
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do send "{\"char\":$(printf '%d' "'${1:i:1}")}"; done
}
shift_0() {           # を on the kana layout
  send '{"keydown":16}'
  press 48
  send '{"keyup":16}'
}
# Waits for the end of the typing item on screen $1 and says its count.
typed() {
  await_screen "$1-end"
  request "cmd/read/$1" || fail "no answer to read/$1"
  note "typing item $1: the page stored the count $body"
}

note "starting the client on $location"
expect '"class":"TBaseForm"'
await_screen start
note "the start screen is shown; starting the exam"
press 13            # 試験開始
await_screen q1
press 50            # 2: SUM
press 13
await_screen q2
press 51            # 3: 転送
press 13
await_screen q3
press 51            # 3: 1,000 バイト
press 13
await_screen q4
type_text "=SUM(A1:A5)"
press 13
await_screen q5
type_text "Excel"
press 13
note "answered the 5 questions; the kana typing item"
await_screen t6     # its first question is shown
type_text "ﾆﾎﾝﾉﾊﾙﾊｱ"   # ｱ: a wrong key, ignored
press 8             # Backspace: nothing to undo in kana input
type_text "ｻｸﾗｶﾞｷﾚｲﾃﾞｽ｡ｱﾀﾗｼｲﾊﾟﾝ"
shift_0             # を
type_text "ｶｳ｡"
typed t6
press 13
await_screen t7
type_text "Practixce"  # x: a wrong key
press 8
type_text " makes perfect.Save your work often."
typed t7
press 13
note "the romaji typing item"
await_screen t8
type_text "shashinwototta."  # the first line with the guides as shown
type_text "genninhachuuibusokudeshita."
type_text "honnyadepann"
# The last line, with the same kinds of syllables, in other spellings.
type_text "sil"        # しゃ typed as し and a small ゃ; l: the start of lya
press 8                # Backspace: the l again
type_text "lyasinnnotyuumq" # し as si, ちゅ as tyu; q: a wrong key
press 8                # Backspace: the m again
type_text "monn."
typed t8
press 13
await_screen x9
note "the Excel item is open"
docsaved excel true       # the fresh answer workbook
office excel edit '"text":"=SUM(B2:B5)","cell":"B6"'
docsaved excel false
if ((real_office)); then
  note "the real office suite shows no dialog when headless: the dialog step is left out"
else
  office excel dialog '"class":"#32770","title":"名前を付けて保存","modal":true'
  docsaved excel '\"dialog\"'    # the page says so too, until the dialog is closed
  press 27            # Escape: the dialog, which has the keyboard, closes
  docsaved excel false
fi
office excel save
docsaved excel true
note "saved the workbook; going on to the Word item"
# The page put Excel beside the exam window, in front with the keyboard: a
# click on the exam window brings it forward again.
send '{"activate":"TBaseForm"}'
press 13            # 次へ: Excel quits, the workbook is marked
await_screen x10
note "the Word item is open, its member list linked"
docsaved word true
office word edit '"text":"販売会議のご案内"'
docsaved word false
# A second document opened in Word: the client's watch closes it within a
# tick of its clock, and the candidate's letter is the active one again.
# (The real suite reads a file by its content: there the memo is a real
# document, in the rich text format.)
other=$(mktemp -d)
memo=memo.docx
if ((real_office)); then
  memo=memo.rtf
  printf '{\\rtf1 memo\\par}\r\n' >"$other/$memo"
else
  printf 'memo\r\n' >"$other/$memo"
fi
office word open '"path":"'"$other/$memo"'"'
[[ $event == *'"name":"'$memo'"'* ]] || fail "Word did not open the second document"
deadline=$((SECONDS + step_timeout))
until office word state && [[ $event != *$memo* && $event == *'"active":"a.docx"'* ]]; do
  ((SECONDS < deadline)) || fail "the second document was not closed within ${step_timeout}s"
  next_event 0.5
done
rm -r "$other"
note "the client closed the second document"
office word save
docsaved word true
note "saved the letter; going on to the comprehensive item"
send '{"activate":"TBaseForm"}'
press 13            # 次へ: Word quits, the letter is marked
await_screen c11
# Saves two files into the desktop result folder the client made, as an
# application would, and waits until the client lists them.
[[ -n ${XDG_DESKTOP_DIR:-} ]] || fail "no XDG_DESKTOP_DIR: the comprehensive item needs a desktop folder of its own"
saved=$XDG_DESKTOP_DIR/総合実技結果
[[ -d $saved ]] || fail "no result folder $saved on the desktop"
[[ -f $XDG_DESKTOP_DIR/総合実技課題/request.txt ]] || fail "no material request.txt on the desktop"
printf '販売会議のご案内\r\n' >"$saved/invitation.txt"
printf 'month,sales\r\ntotal,4060\r\n' >"$saved/summary.csv"
deadline=$((SECONDS + step_timeout))
until request cmd/doclist/comps/x && [[ $body == '[\"invitation.txt\",\"summary.csv\"]' ]]; do
  ((SECONDS < deadline)) || fail "doclist did not list the two saved files within ${step_timeout}s"
  next_event 0.5
done
note "doclist: $body"
note "saved two files; ending the exam"
press 13            # 解答を終了する: the client asks first
expect '"action":"shown","class":"TMessageBoxForm"'
send '{"click":{"window":"TMessageBoxForm","control":"Button1"}}'
expect '"action":"hidden","class":"TMessageBoxForm"'
note "confirmed in the client's message box"
await_screen sent
request cmd/read/x9 || fail "no answer to read/x9"
note "the Excel item was marked: $body"
request cmd/read/x10 || fail "no answer to read/x10"
note "the Word item was marked: $body"
note "the page says the answers were saved and sent; closing"
press 13            # 終了する
expect '"action":"hidden","class":"TBaseForm"'
rc=0
while ((rc == 0)); do
  next_event 30 end
  rc=$?
done
((rc == 2)) || fail "the client did not end within 30s of closing its window"
wait "$client_pid"
status=$?
note "the client ended with status $status"
exit "$status"
