#!/usr/bin/env bash
# Set-up and build, then the client's main job: the demo exam (examples/demo)
# packed with tessera-pack, served with a local tessera-server on 127.0.0.1,
# and run by the client in Chromium. With a display the window is for a
# person; without one the scripted candidate (examples/demo/candidate.sh)
# takes the exam in headless Chromium, and the run succeeds only when the
# result it uploaded opens and holds its answers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

root=$PWD/build/demo-run
rm -rf "$root"
mkdir -p "$root/packs" "$root/uploads"
./build/tessera-pack build examples/demo "$root/packs/demo.dat"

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
echo "run: exam server $server (uploads in $root/uploads)"

# The page finds the upload URL in the client's settings file.
printf '[demo]\r\nserver=%s/upload\r\n' "$server" >build/tessera.ini

if [ -n "${DISPLAY:-}" ]; then
  ./build/tessera --browser=chromium -d "$server/demo.dat" -p "$root/client"
else
  bash examples/demo/candidate.sh ./build/tessera "$server/demo.dat" "$root/client"
fi

uploads=("$root"/uploads/upload-*.dat)
if [ ! -e "${uploads[0]}" ]; then
  echo "run: no result was uploaded" >&2
  exit 1
fi
result=${uploads[-1]}
echo "run: uploaded result $result"
./build/tessera-pack list "$result"
./build/tessera-pack extract "$result" "$root/result" >/dev/null
answers=$(find "$root/result" -iname answer.txt | head -1)
[ -n "$answers" ] || { echo "run: the result holds no answer.txt" >&2; exit 1; }
echo "run: answers in the result ($answers):"
cat "$answers"; echo
if [ -z "${DISPLAY:-}" ]; then
  for answer in 'q1=Enter' 'q2=excel' 'q3=Demo Candidate'; do
    grep -q "^$answer" "$answers" || { echo "run: the result lacks $answer" >&2; exit 1; }
  done
fi
echo "run: done"
