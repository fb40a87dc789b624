#!/usr/bin/env bash
# Compiles each entry point of the backend's HLSL file with the shader compiler under
# Wine, in a prefix of the build folder without a display, and writes one header of
# their bytecode. Waits for the wine server it started, so that no headless server
# is left for the tests' windows.
#   compile-shaders.sh <shader_compiler.exe> <Scene.hlsl> <SceneShaders.h> <prefix>
set -euo pipefail
compiler=$1 source=$2 header=$3
export WINEPREFIX=$4 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$(dirname "$header")"
work=$(mktemp -d)
trap 'wineserver -w 2>/dev/null || true; rm -rf "$work"' EXIT
# A new prefix is made quietly first; the compiler's own messages still show.
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
parts=()
for entry in RectangleVertex:vs_4_0 PicturePixel:ps_4_0 FillPixel:ps_4_0 FadePixel:ps_4_0; do
  name=${entry%%:*} profile=${entry##*:}
  wine "$compiler" "Z:$source" "$name" "$profile" "k${name}Shader" "Z:$work/$name.h"
  parts+=("$work/$name.h")
done
{
  echo "// The backend's shaders, compiled from Scene.hlsl when Tolvex was built; do not edit."
  echo "#pragma once"
  for part in "${parts[@]}"; do grep -v '^#pragma once' "$part"; done
} >"$header.new"
mv "$header.new" "$header"
