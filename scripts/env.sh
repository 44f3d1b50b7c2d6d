# Shared set-up of the build and of the Wine test environment. Sourced by scripts/test and scripts/run.
# Everything runs as root on a Debian 12 machine; only what is missing is installed.

MW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MW_BUILD=${MW_BUILD:-$MW_ROOT/build}
# The tests' prefix; scripts/run uses one of its own (build/runprefix) and the build's tools another.
export WINEPREFIX=$MW_BUILD/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No host menu entries, no host browser, no Gecko installer, no debugger on a crash (it would wait for ever).
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winebrowser.exe=d;control.exe=d;winedbg.exe=d"

mw_packages=(wine wine32:i386 g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev libstb-dev
             googletest xvfb xauth libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 cmake ninja-build
             xdotool x11-apps x11-utils mingw-w64-tools openssl osslsigncode fp-utils-3.2.2)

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
mw_xvfb_log=
# Starts a private Xvfb on the first free display from $MW_DISPLAY_NUMBER (90 unless set) and points DISPLAY at
# it. Another server may take the same number between the look and the start: ours then stops at once, and the
# next number is tried. Only a display whose lock names our own server is used; when none comes up the script
# stops here, with DISPLAY unchanged.
# The server keeps its screen in a file of its own, $MW_DISPLAY_SCREEN: an xwd picture of exactly what the display
# shows. `xwd -root` puts its picture together from the windows of each visual and colour map one by one and is not
# always right: here it showed black a window of a Wine process lying inside another of that process.
mw_start_display() {
  local n=${MW_DISPLAY_NUMBER:-90} size=${MW_SCREEN:-1024x768} attempt i screen_dir
  mw_xvfb_log=$MW_BUILD/xvfb.log
  mkdir -p "$MW_BUILD"
  : >"$mw_xvfb_log"
  for attempt in $(seq 10); do
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    screen_dir=$MW_BUILD/display/$n
    mkdir -p "$screen_dir"
    Xvfb ":$n" -screen 0 "${size}x24" -fbdir "$screen_dir" -nolisten tcp >>"$mw_xvfb_log" 2>&1 &
    mw_xvfb_pid=$!
    for i in $(seq 200); do
      kill -0 "$mw_xvfb_pid" 2>/dev/null || break
      if [ -S /tmp/.X11-unix/X$n ] && [ "$(tr -d ' ' </tmp/.X$n-lock 2>/dev/null)" = "$mw_xvfb_pid" ]; then
        export DISPLAY=":$n"
        export MW_DISPLAY_SCREEN=$screen_dir/Xvfb_screen0
        return 0
      fi
      sleep 0.05
    done
    kill "$mw_xvfb_pid" 2>/dev/null || true
    wait "$mw_xvfb_pid" 2>/dev/null || true
    mw_xvfb_pid=
    n=$((n + 1))
  done
  echo "The private display did not start: Xvfb (size ${size}) failed ten times from :${MW_DISPLAY_NUMBER:-90}." >&2
  echo "Its output ($mw_xvfb_log):" >&2
  tail -n 20 "$mw_xvfb_log" >&2
  exit 1
}

# True while the private display started by mw_start_display still runs.
mw_display_alive() {
  [ -n "$mw_xvfb_pid" ] && kill -0 "$mw_xvfb_pid" 2>/dev/null
}

mw_start_wine() {
  mw_make_prefix
  mw_start_display
  wineserver -p
  # Start Wine's own services now, detached from our output: a service that inherited a test's stdout
  # would keep that pipe open after the test ended.
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

# Registry keys that tests left behind, one a line: every key of the maker's below HKCU, where only the tests'
# own (empty) key may stay; each test removes what it or the program it started wrote there.
mw_leftover_test_keys() {
  wine reg query 'HKCU\Software\Quorvane' /s 2>/dev/null | tr -d '\r' | grep -i '^HKEY_CURRENT_USER\\' |
    grep -vix 'HKEY_CURRENT_USER\\Software\\Quorvane\(\\MarrowinsTests\)\?' || true
}

mw_stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$mw_xvfb_pid" ]; then
    kill "$mw_xvfb_pid" 2>/dev/null || true
    wait "$mw_xvfb_pid" 2>/dev/null || true
  fi
}
