#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the demo survey.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/veskavue "$@"
