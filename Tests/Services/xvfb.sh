#!/usr/bin/env bash
# ctest fixture: starts or stops an Xvfb server on a free display for the tests that need one.
set -u
action=$1
state=$2
mkdir -p "$state"
pidfile="$state/xvfb.pid"
displayfile="$state/xvfb.display"

stop() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$pidfile" "$displayfile"
  fi
}

case "$action" in
start)
  stop
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    setsid Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        echo ":$n" >"$displayfile"
        echo "Xvfb on :$n"
        exit 0
      fi
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    stop
  done
  echo "no Xvfb display could be started" >&2
  cat "$state/xvfb.log" >&2 2>/dev/null
  exit 1
  ;;
stop)
  stop
  ;;
esac
