#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

build=(build-essential cmake ninja-build pkg-config ccache git)
libs=(qt6-base-dev qt6-svg-dev qt6-declarative-dev libpoppler-qt6-dev libfftw3-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libturbojpeg0-dev
  libasound2-dev libcsound64-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev clang
  libgl-dev libssl-dev libglib2.0-dev)
# One call for these: installed apart, apt swaps JACK 2 for JACK 1 and drops jackd2.
jack=(libjack-jackd2-dev librtaudio-dev librtmidi-dev jackd2)
peers=(csound libcsound64-6.0 lilypond ffmpeg sox liblo-tools midicsv socat libxml2-utils python3
  python3-numpy python3-mido abcmidi xvfb xauth x11-utils imagemagick zsh tcsh fonts-dejavu-core libglib2.0-bin shared-mime-info aubio-tools praat
  openbox xdotool dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libcanberra-dev sound-theme-freedesktop
  desktop-file-utils xdg-utils libfile-mimeinfo-perl poppler-utils util-linux gdb)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

need_jack=$(missing "${jack[@]}")
need_rest=$(missing "${build[@]}" "${libs[@]}" "${peers[@]}")
[ -z "$need_jack$need_rest" ] && exit 0

log=$(mktemp)
trap 'rm -f "$log"' EXIT
install() {
  if ! $sudo apt-get install -y -q --no-install-recommends "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: apt-get install failed" >&2
    exit 1
  fi
}
$sudo apt-get update -q >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
# jackd2 asks about real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
[ -n "$need_jack" ] && install "${jack[@]}"
# shellcheck disable=SC2086
[ -n "$need_rest" ] && install $need_rest
exit 0
