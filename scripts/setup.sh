#!/usr/bin/env bash
# Installs what the build needs (Debian packages, by name, only those that
# are missing) and builds into build/ with the machine's cores:
#
#   setup.sh [TARGET...]
#
# the named targets only (for example the client and its tools), or
# everything (every test and benchmark too) when none is named. With
# SETUP_QUIET=1 the build's progress goes to build/setup.log and only a
# failure shows it.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config zlib1g-dev libssl-dev libgtest-dev libgmock-dev
          libbenchmark-dev libcurl4-openssl-dev libcpp-httplib-dev nlohmann-json3-dev
          libpng-dev libx11-dev chromium clang libclang-rt-14-dev
          xvfb xdotool openbox x11-utils x11-xkb-utils imagemagick
          libreoffice-dev libreoffice-calc libreoffice-writer libreoffice-impress
          libreoffice-script-provider-python python3-openpyxl)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build=(cmake --build build -j "$(nproc)")
for target in "$@"; do build+=(--target "$target"); done
if [ "${SETUP_QUIET:-0}" = 1 ]; then
  "${build[@]}" >build/setup.log 2>&1 || { tail -n 40 build/setup.log >&2; exit 1; }
else
  "${build[@]}"
fi
