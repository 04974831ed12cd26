#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kalvo need.
# Idempotent: does nothing (and prints nothing) when every package is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config git
  juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libgl1-mesa-dev
  libsoxr-dev libmp3lame-dev libmpg123-dev lame libsoundtouch-dev libsamplerate0-dev
  ableton-link-dev libasio-dev
  liblilv-dev lv2-dev
  xvfb xauth jackd2 mda-lv2 lilv-utils imagemagick iproute2 clang-format liblo-tools sox gdb openbox
  fonts-inter fonts-material-design-icons-iconfont
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
