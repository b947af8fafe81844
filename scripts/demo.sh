#!/usr/bin/env bash
# A throw-away IRC server on 127.0.0.1 and Tarvo connected to it, so the
# client can be tried without a network. Both stop when Tarvo exits.
set -euo pipefail

tarvo=${1:-build/tarvo}
demo=$(mktemp -d /tmp/tarvo-demo.XXXXXX)
server_pid=
cleanup() {
  stop_demo_server || true
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM
source "$(dirname "$0")/demo-server.sh"

start_demo_server "$demo"
echo "Demo server on 127.0.0.1:$port; a second client can join #tarvo there."
"$tarvo" --home "$demo/home"
