#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing (apt-get as root, or through sudo).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      libbullet-dev librecast-dev libsdl2-dev libopenal-dev libsqlite3-dev
      nlohmann-json3-dev libstb-dev libcli11-dev
      libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth
      libtheora-dev libogg-dev fonts-dejavu-core)
# ./test --fuzz builds with clang and libFuzzer; only then are they needed.
if [ "${BW_DEPS_FUZZ:-0}" = 1 ]; then pkgs+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); elif command -v sudo >/dev/null; then SUDO=(sudo); else
  echo "error: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2; exit 1; fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q || true
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
