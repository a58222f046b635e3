#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the demo survey
# (its data location starts there unless a VESKAVUE.CFG in the current folder
# says otherwise). The viewer runs in the folder this was started from, so its
# result files and settings land there.
set -euo pipefail
here=$PWD
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/deps.sh
ensure_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
cd "$here"
exec "$top/build/bin/veskavue" "$@"
