#!/bin/sh
# The judge of the Word item W01: the letter must carry the title
# "販売会議のご案内" and the name field of the member list merged in as the
# addressee. The client puts the candidate's document beside this script as
# tmp.docx and reads the marks back from a.txt (name=value lines ended by
# "#"), one mark a task.
dir=$(dirname "$0")
answer=$dir/tmp.docx
if [ ! -r "$answer" ]; then
  printf 'FileOpen Error\r\n' >"$dir/a.txt"
  exit 0
fi
# The document is read as text, whether its part is deflated or not; grep
# reads it all (no -q), so that nothing before it in the pipe is cut off.
has() {
  if { unzip -p "$answer" 2>/dev/null; cat "$answer"; } | grep -a -- "$1" >/dev/null; then echo True; else echo False; fi
}
printf 'title=%s\r\nname=%s\r\n#\r\n' "$(has '販売会議のご案内')" "$(has 'MERGEFIELD 氏名')" >"$dir/a.txt"
