#!/usr/bin/env bash
# ctest fixture: starts or stops an Xvfb server on a free display, with openbox managing its windows
# so the view tests see frames, decorations and placement as on a composer's desktop.
set -u
action=$1
state=$2
mkdir -p "$state"
pidfile="$state/xvfb.pid"
wmpidfile="$state/openbox.pid"
displayfile="$state/xvfb.display"

end() {
  local file=$1
  if [ -f "$file" ]; then
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$file"
  fi
}

stop() {
  end "$wmpidfile"
  end "$pidfile"
  rm -f "$displayfile" "$state/xvfb.number"
}

# openbox owns the display once it has set the EWMH check window on the root.
managed() {
  DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

start_openbox() {
  local display=$1
  # Its own configuration folder, so nothing of the user's desktop settings reaches the tests.
  mkdir -p "$state/openbox-config"
  DISPLAY=$display XDG_CONFIG_HOME="$state/openbox-config" setsid openbox --sm-disable \
    </dev/null >"$state/openbox.log" 2>&1 &
  echo $! >"$wmpidfile"
  # A minute, as for the display: a busy machine can hold either up that long.
  for _ in $(seq 600); do
    managed "$display" && return 0
    kill -0 "$(cat "$wmpidfile")" 2>/dev/null || break
    sleep 0.1
  done
  echo "openbox did not take the display $display" >&2
  cat "$state/openbox.log" >&2 2>/dev/null
  return 1
}

case "$action" in
start)
  stop
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
  command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 1; }
  numberfile="$state/xvfb.number"
  rm -f "$numberfile"
  # Xvfb claims a free display itself and names it only once it accepts connections, so fixtures
  # started at the same time never share a display nor reach one that is not listening yet.
  setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$numberfile" </dev/null \
    >"$state/xvfb.log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 600); do
    if [ -s "$numberfile" ]; then
      display=":$(head -n1 "$numberfile")"
      if start_openbox "$display"; then
        echo "$display" >"$displayfile"
        echo "Xvfb with openbox on $display"
        exit 0
      fi
      break
    fi
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  stop
  echo "no Xvfb display could be started" >&2
  cat "$state/xvfb.log" >&2 2>/dev/null
  exit 1
  ;;
stop)
  stop
  ;;
esac
