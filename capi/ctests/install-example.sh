#!/usr/bin/env bash
# Installs the library into a scratch prefix, then builds the README's C example twice, with the
# flags pkg-config gives and through the CMake package, and runs it.
# usage: install-example.sh BUILD_DIR WORK_DIR README C_COMPILER CXX_COMPILER [EXTRA_FLAGS...]
# EXTRA_FLAGS: what a program needs to load this build of the library (the sanitizers).
set -euo pipefail
build=$1 work=$2 readme=$3 cc=$4 cxx=$5
shift 5
extra=("$@")
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" --component korvTavro >/dev/null

pc=$(find "$work/prefix" -name korvTavro.pc)
[ -n "$pc" ] || { echo "no korvTavro.pc installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir korvTavro)
includedir=$(pkg-config --variable=includedir korvTavro)
[ -f "$includedir/korvTavro.h" ] || { echo "no header in $includedir" >&2; exit 1; }
[ -f "$libdir/cmake/korvTavro/korvTavroConfig.cmake" ] || { echo "no CMake package" >&2; exit 1; }

# The header alone, as strict C and as C++.
echo '#include <korvTavro.h>' > "$work/header.c"
"$cc" -std=c11 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only $(pkg-config --cflags korvTavro) "$work/header.c"
"$cxx" -x c++ -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only $(pkg-config --cflags korvTavro) "$work/header.c"

# The example is what the README's lines write into example.c.
awk '/^cat > example\.c <<.EOF.$/ { grab = 1; next }
     grab && /^EOF$/ { exit }
     grab { print }' "$readme" > "$work/example.c"
[ -s "$work/example.c" ] || { echo "no example in $readme" >&2; exit 1; }

"$cc" -std=c11 -pedantic-errors -Wall -Wextra -Werror "${extra[@]}" "$work/example.c" -o "$work/example" \
  $(pkg-config --cflags --libs korvTavro)
LD_LIBRARY_PATH="$libdir" "$work/example" | tee "$work/example.out"
grep -q "1.52.0" "$work/example.out"

# The same program through find_package(korvTavro).
mkdir -p "$work/package"
cp "$work/example.c" "$work/package/"
cat > "$work/package/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.18)
project(example C)
find_package(korvTavro 1.52 REQUIRED)
add_executable(example example.c)
target_compile_options(example PRIVATE ${extra[*]})
target_link_options(example PRIVATE ${extra[*]})
target_link_libraries(example PRIVATE korvTavro::korvTavro)
CMAKE
cmake -S "$work/package" -B "$work/package/build" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/package/build" >/dev/null
"$work/package/build/example" | grep -q "1.52.0"
# The picture reader is installed beside the library, which finds it from its own place: the
# prefix moved as a whole still reads pictures (KORV_SEAL_PICTURE: a picture of a barcode).
reader=$(find "$work/prefix" -name korvTavroPictureReader -type f)
[ -x "$reader" ] || { echo "no picture reader installed" >&2; exit 1; }
case $reader in "$work/prefix/libexec/"*) ;; *) echo "picture reader outside libexec: $reader" >&2; exit 1 ;; esac
if [ -n "${KORV_SEAL_PICTURE:-}" ]; then
  lib=${libdir#"$work/prefix/"}
  mv "$work/prefix" "$work/moved"
  cat > "$work/picture.c" <<'C'
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <korvTavro.h>
int main(int argc, char** argv) {
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL || argc != 2) return 2;
  unsigned char* bytes = malloc(1 << 20);
  const int size = (int)fread(bytes, 1, 1 << 20, file);
  fclose(file);
  korvTavroBarcodeReader* reader = NULL;
  bool found = false;
  const int status = korvTavroBarcodeReader_Initialize(&reader) != 0 ? -1
                     : korvTavroBarcodeReader_Decode(reader, bytes, size, &found);
  korvTavroBarcodeReader_Dispose(&reader);
  free(bytes);
  printf("status %d found %d\n", status, (int)found);
  return 0;
}
C
  "$cc" -std=c11 "${extra[@]}" "$work/picture.c" -o "$work/picture" -I"$work/moved/include" \
    -L"$work/moved/$lib" -lkorvTavro -Wl,-rpath,"$work/moved/$lib"
  "$work/picture" "$KORV_SEAL_PICTURE" | tee "$work/picture.out"
  grep -q "status 0 found 1" "$work/picture.out"
fi
echo "installed library, header, pkg-config file, CMake package and picture reader work"
