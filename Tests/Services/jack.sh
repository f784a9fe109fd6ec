#!/usr/bin/env bash
# ctest fixture: starts or stops the JACK dummy server the audio and MIDI tests play into.
# Usage: jack.sh start|stop STATE_DIR [SUFFIX [PLAYBACK_CHANNELS]]. The server is named
# $JACK_DEFAULT_SERVER (tessel-test when unset) followed by SUFFIX; PLAYBACK_CHANNELS gives the dummy
# driver that many playback ports instead of its default two.
set -u
action=$1
state=$2
name=${JACK_DEFAULT_SERVER:-tessel-test}${3:-}
playback=()
if [ -n "${4:-}" ]; then
  playback=(--playback "$4")
fi
mkdir -p "$state"
pidfile="$state/jack-$name.pid"
log="$state/jack-$name.log"

stop() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      # Killed outright, a server keeps its slot in the registry of eight: give it time to leave.
      for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null
    fi
    rm -f "$pidfile"
  fi
}

case "$action" in
start)
  stop
  command -v jackd >/dev/null || { echo "jackd is not installed" >&2; exit 1; }
  # Detached, with no inherited pipes, so that ctest does not wait for the server to exit.
  JACK_NO_START_SERVER=1 setsid jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 "${playback[@]}" \
    </dev/null >"$log" 2>&1 &
  echo $! >"$pidfile"
  # A minute: a machine busy with other work can hold a starting server up that long.
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    # Bounded: a registry another process left locked holds the check up as long as it lasts.
    if JACK_DEFAULT_SERVER=$name timeout 5 jack_wait -s "$name" -c 2>/dev/null | grep -qx running; then
      echo "JACK server $name is running"
      exit 0
    fi
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  echo "JACK server $name did not start:" >&2
  cat "$log" >&2
  stop
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR [SUFFIX [PLAYBACK_CHANNELS]]" >&2
  exit 2
  ;;
esac
