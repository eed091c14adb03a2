#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need
# (with --fuzz, also those of the fuzzers: scripts/fuzz.sh).
# Idempotent: does nothing when all are present; runs apt-get update once
# before installing what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  lld  # the linker of every build (cmake/velmora.cmake)
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  angelscript-dev libtinyxml-dev
  zlib1g-dev libzip-dev libmpg123-dev
  libsdl2-dev libstb-dev libcurl4-openssl-dev libssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev  # movie decoding
  ffmpeg  # makes the demo intro movies
  lame  # encodes the MP3 fixtures of the audio tests
  fonts-dejavu-core  # the TrueType source of the demo bitmap font
  locales  # locale sources: a test builds a comma-decimal locale
  libepoxy-dev  # OpenGL function loading for the renderer
  libgl1-mesa-dri libegl1 libglx-mesa0  # Mesa's software OpenGL for the renderer's tests
  xvfb xauth  # a virtual display for the renderer's tests (xvfb-run)
  libx11-dev libxtst6  # the window input tests move the focus and press keys through the X server
)

# With --fuzz also what the libFuzzer targets need: clang and its runtime
# libraries (not pulled in without recommends).
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
