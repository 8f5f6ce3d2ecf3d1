#!/bin/sh
# The judge of the Excel item X01: cell B6 must sum the sales in B2:B5. The
# client puts the candidate's workbook beside this script as tmp.xlsx and
# reads the marks back from a.txt (name=value lines ended by "#").
dir=$(dirname "$0")
answer=$dir/tmp.xlsx
if [ ! -r "$answer" ]; then
  printf 'FileOpen Error\r\n' >"$dir/a.txt"
  exit 0
fi
# The sheet is read as text, whether its part is deflated in the workbook
# or not.
if { unzip -p "$answer" 2>/dev/null; cat "$answer"; } | grep -aq 'SUM(B2:B5)'; then
  b6=True
else
  b6=False
fi
printf 'b6=%s\r\n#\r\n' "$b6" >"$dir/a.txt"
