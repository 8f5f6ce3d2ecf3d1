#!/bin/sh
# The judge of the Excel item X01: cell B6 must sum the sales in B2:B5 and
# cell B7 average them. The client puts the candidate's workbook beside this
# script as tmp.xlsx and reads the marks back from a.txt (name=value lines
# ended by "#"), one mark a cell.
dir=$(dirname "$0")
answer=$dir/tmp.xlsx
if [ ! -r "$answer" ]; then
  printf 'FileOpen Error\r\n' >"$dir/a.txt"
  exit 0
fi
# The sheet is read as text, whether its part is deflated in the workbook
# or not.
has() {
  if { unzip -p "$answer" 2>/dev/null; cat "$answer"; } | grep -aq "$1"; then echo True; else echo False; fi
}
printf 'b6=%s\r\nb7=%s\r\n#\r\n' "$(has 'SUM(B2:B5)')" "$(has 'AVERAGE(B2:B5)')" >"$dir/a.txt"
