#!/usr/bin/env bash
# Set-up and build, then the client's main job: the demo exam served on the
# virtual host, driven by a scripted page session through the console host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root=build/demo-run
mkdir -p "$root"
./build/tessera --browser=console -d "$PWD/examples/demo" -p "$PWD/$root" < examples/demo/session.jsonl
echo "log: $(ls "$root"/duvo/data/*/log/*.log)"
