#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the game from the
# staged install tree. Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
if [ $# -eq 0 ]; then set -- -windowed; fi
exec "$BUILD/stage/bin/velmora" "$@"
