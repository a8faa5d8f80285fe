#!/usr/bin/env bash
# Installs everything both builds need on a Debian 12 machine (run as root),
# then cross-builds the Windows dependency set with mingw-w64 into a cache
# folder outside the repository. Safe to run again: finished steps are skipped.
set -euo pipefail

DEPS_DIR="${QUALTRO_DEPS:-/opt/qualtro-deps}"
PREFIX="$DEPS_DIR/mingw64"
SRC="$DEPS_DIR/src"
JOBS="$(nproc)"
export DEBIAN_FRONTEND=noninteractive

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

PACKAGES=(
  g++ cmake ninja-build ccache make pkg-config git ca-certificates dpkg-dev
  clang
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64 xvfb xauth x11-utils libgl1-mesa-dri mesa-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.4-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev
  libogg-dev libvorbis-dev libtheora-dev libglew-dev
  fonts-dejavu-core python3
)

stamp() { [ -f "$DEPS_DIR/.stamp-$1" ]; }
mark()  { mkdir -p "$DEPS_DIR"; touch "$DEPS_DIR/.stamp-$1"; }

need_install=0
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || { need_install=1; break; }
done
if [ "$need_install" = 1 ]; then
  echo "== installing packages"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}" >/dev/null
fi

# Source packages for the Windows dependency set come from the same suite.
if ! grep -rqs 'deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The security archive serves no sources here; the main suite's are enough.
  echo "== adding deb-src entries"
  cat <<SRCLIST | $SUDO tee /etc/apt/sources.list.d/qualtro-src.sources >/dev/null
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRCLIST
  $SUDO apt-get update -qq
fi

HOST=x86_64-w64-mingw32
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
mkdir -p "$PREFIX" "$SRC"
CMAKE_X=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
  -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX -DCMAKE_RC_COMPILER=$HOST-windres
  -DCMAKE_FIND_ROOT_PATH="$PREFIX;/usr/$HOST" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
AUTOTOOLS_X=(--host=$HOST --prefix="$PREFIX" --enable-static --disable-shared)

fetch() { # fetch <source package>: unpacks into $SRC/<name>-* and prints the folder
  local pkg=$1
  local dir
  dir=$(ls -d "$SRC/$pkg"-[0-9]* 2>/dev/null | head -n 1 || true)
  if [ -z "$dir" ]; then
    (cd "$SRC" && { apt-get source -qq --download-only "$pkg" >/dev/null 2>&1 || \
                     apt-get source -qq --download-only "$pkg/bookworm" >/dev/null 2>&1; } && \
       dpkg-source --no-check -x "$(ls -t ${pkg}_*.dsc | head -n 1)" >/dev/null)
    dir=$(ls -d "$SRC/$pkg"-[0-9]* | head -n 1)
  fi
  echo "$dir"
}

# zlib: packaged for mingw; copy it into the prefix so every step finds it.
if ! stamp zlib; then
  cp -a /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$PREFIX/include/" 2>/dev/null || {
    mkdir -p "$PREFIX/include"; cp -a /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$PREFIX/include/"; }
  mkdir -p "$PREFIX/lib"
  cp -a /usr/$HOST/lib/libz.a "$PREFIX/lib/"
  mark zlib
fi

if ! stamp libpng; then
  echo "== libpng"
  d=$(fetch libpng1.6)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark libpng
fi

if ! stamp libjpeg; then
  echo "== libjpeg-turbo (62 interface)"
  d=$(fetch libjpeg-turbo)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark libjpeg
fi

if ! stamp freetype; then
  echo "== freetype"
  d=$(fetch freetype)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark freetype
fi

autobuild() { # autobuild <dir> [configure args]
  local d=$1; shift
  (cd "$d" && { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } && \
    ./configure "${AUTOTOOLS_X[@]}" "$@" >/dev/null && make -j "$JOBS" >/dev/null && make install >/dev/null)
}

if ! stamp libogg; then
  echo "== libogg"
  d=$(fetch libogg)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark libogg
fi

if ! stamp libvorbis; then
  echo "== libvorbis"
  d=$(fetch libvorbis)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DOGG_ROOT="$PREFIX" -DOGG_INCLUDE_DIR="$PREFIX/include" -DOGG_LIBRARY="$PREFIX/lib/libogg.a" >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark libvorbis
fi

if ! stamp libtheora; then
  echo "== libtheora"
  d=$(fetch libtheora)
  (cd "$d" && { [ -x configure ] || ./autogen.sh >/dev/null 2>&1 || autoreconf -fi >/dev/null 2>&1; } && \
    ./configure "${AUTOTOOLS_X[@]}" --disable-examples --disable-spec --disable-oggtest --disable-vorbistest \
      --disable-sdltest --with-ogg="$PREFIX" --with-vorbis="$PREFIX" >/dev/null && \
    make -C lib -j "$JOBS" >/dev/null && make -C lib install >/dev/null && make -C include install >/dev/null)
  [ -f "$PREFIX/lib/pkgconfig/theora.pc" ] || cp "$d"/theora*.pc "$PREFIX/lib/pkgconfig/" 2>/dev/null || true
  rm -f "$PREFIX"/lib/pkgconfig/*-uninstalled.pc
  mark libtheora
fi

if ! stamp glew; then
  echo "== glew"
  d=$(fetch glew)
  (cd "$d" && make -s SYSTEM=linux-mingw64 HOST=$HOST GLEW_DEST="$PREFIX" glew.lib.static -j "$JOBS" >/dev/null)
  mkdir -p "$PREFIX/include/GL"
  cp "$d"/include/GL/*.h "$PREFIX/include/GL/"
  cp "$d"/lib/libglew32.a "$PREFIX/lib/"
  mark glew
fi

if ! stamp gtest; then
  echo "== googletest"
  rm -rf "$SRC/googletest-w"; mkdir -p "$SRC/googletest-w"
  cmake -S /usr/src/googletest -B "$SRC/googletest-w" "${CMAKE_X[@]}" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$SRC/googletest-w" -j "$JOBS" >/dev/null && cmake --install "$SRC/googletest-w" >/dev/null
  mark gtest
fi

if ! stamp benchmark; then
  echo "== google benchmark"
  d=$(fetch benchmark)
  rm -rf "$d/_w"; mkdir "$d/_w"
  cmake -S "$d" -B "$d/_w" "${CMAKE_X[@]}" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION=0.0.0 -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_LTO=OFF >/dev/null
  cmake --build "$d/_w" -j "$JOBS" >/dev/null && cmake --install "$d/_w" >/dev/null
  mark benchmark
fi

echo "== ready: Windows dependencies in $PREFIX"
