# Sourced by test.sh and tools/sanitize.sh: what one run of the suites sets up for itself.
#   . tools/test-environment.sh NAME     NAME goes into the JACK server's and the folder's names
# The JACK fixture's server gets a name of its own, so parallel runs never share a server.
export JACK_DEFAULT_SERVER=tessel-$1-$$
export JACK_NO_START_SERVER=1
# A fresh, empty temporary folder for this run alone, so that nothing an earlier run or another
# program left in the system one can make a test pass or fail. Others may pass through it (not list
# it), so the checks that run as an unprivileged user reach the folders a test makes for them.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/tessel-$1.XXXXXXXX")
export TMPDIR
chmod 0711 "$TMPDIR"
# A test may leave a folder without write permission; open everything first, or rm fails as a user.
trap 'chmod -R u+rwX "$TMPDIR" 2>/dev/null; rm -rf "$TMPDIR"' EXIT
# A JACK server killed outright keeps its slot in the shared registry, which holds eight; with no
# server running, a registry left behind holds only such slots, and JACK makes a new one.
if ! pgrep -x jackd >/dev/null 2>&1; then
  rm -f /dev/shm/jack-shm-registry 2>/dev/null || true
fi
