# Shared set-up of the build and of the Wine test environment. Sourced by scripts/test and scripts/run.
# Everything runs as root on a Debian 12 machine; only what is missing is installed.

MW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MW_BUILD=${MW_BUILD:-$MW_ROOT/build}
export WINEPREFIX=$MW_BUILD/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No host menu entries, no host browser, no Gecko installer, no debugger on a crash (it would wait for ever).
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winebrowser.exe=d;control.exe=d;winedbg.exe=d"

mw_packages=(wine wine32:i386 g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev libstb-dev
             googletest xvfb xauth libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 cmake ninja-build
             xdotool x11-apps mingw-w64-tools openssl osslsigncode)

mw_install_packages() {
  local missing=() p
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  for p in "${mw_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

mw_build() {
  # Configured every time: folders of the tree are picked up when their CMakeLists.txt appears.
  cmake -S "$MW_ROOT" -B "$MW_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$MW_ROOT/cmake/mingw32.cmake" >/dev/null
  cmake --build "$MW_BUILD" -- -j"$(nproc)" "$@"
}

# A private win32 prefix reporting Windows XP, made once and reused.
mw_make_prefix() {
  [ -f "$WINEPREFIX/.marrowins-ready" ] && return 0
  echo "Making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # Mono and Gecko are not installed: their installers would wait for a click.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=d;mshtml=d" wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  wine reg add 'HKCU\Software\Wine' /v Version /d winxp /f >/dev/null 2>&1
  # Without this every move of a window off screen costs about 2 s on a display with no window manager.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  # The user folders must be real folders inside the prefix, never links to the machine user's home.
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
  done
  touch "$WINEPREFIX/.marrowins-ready"
}

mw_xvfb_pid=
mw_start_display() {
  local n=${MW_DISPLAY_NUMBER:-90} size=${MW_SCREEN:-1024x768}
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  mw_xvfb_pid=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 100); do
    [ -e /tmp/.X11-unix/X$n ] && break
    sleep 0.05
  done
}

mw_start_wine() {
  mw_make_prefix
  mw_start_display
  wineserver -p
  # Start Wine's own services now, detached from our output: a service that inherited a test's stdout
  # would keep that pipe open after the test ended.
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

mw_stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$mw_xvfb_pid" ]; then
    kill "$mw_xvfb_pid" 2>/dev/null || true
    wait "$mw_xvfb_pid" 2>/dev/null || true
  fi
}
