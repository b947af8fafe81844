#!/usr/bin/env bash
# Takes docs/tarvo.png, the README's picture: Tarvo under Xvfb, connected to
# the demo server, while a few people talk in #tarvo. THEME=dark takes the
# dark theme's (docs/tarvo-dark.png).
# Needs xvfb, x11-utils and imagemagick (Debian) besides what Tarvo needs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tarvo=${1:-$root/build/tarvo}
theme=${THEME:-system}
default_out=$root/docs/tarvo.png
[ "$theme" = system ] || default_out=$root/docs/tarvo-$theme.png
out=${2:-$default_out}
demo=$(mktemp -d /tmp/tarvo-shot.XXXXXX)
server_pid=
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_demo_server || true
  [ -n "${KEEP_DEMO:-}" ] || rm -rf "$demo"
}
trap cleanup EXIT INT TERM
source "$root/scripts/demo-server.sh"

start_demo_server "$demo"
cat >> "$demo/home/Tarvo.ini" <<INI
ShowFormatting = 1
WindowLeft = 0
WindowTop = 0
WindowWidth = 720
WindowHeight = 440
NicklistWidth = 110
Theme = $theme
INI
cat > "$demo/home/Tarvo_events.ini" <<EVENTS
[Connect]
/join #help
/join #tarvo
EVENTS

display=
for n in $(seq 90 120); do
  [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x700x24 -nolisten tcp > "$demo/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$tarvo" --home "$demo/home" > "$demo/tarvo.log" 2>&1 &
pids+=($!)

# The people in the channels, and what they say once Tarvo has joined; they
# stay until the picture is taken.
python3 - "$port" "$demo/ready" > "$demo/people.log" 2>&1 <<'PY' &
import re, socket, sys, time

port = int(sys.argv[1])
ready = sys.argv[2]

def person(nick):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"NICK {nick}\r\nUSER {nick} 0 * :{nick}\r\n".encode())
    read_until(s, " 001 ")
    return s

def read_until(s, mark, limit=20):
    seen = b""
    end = time.time() + limit
    while not re.search(mark.encode(), seen):
        if time.time() > end:
            sys.exit(f"no {mark!r} from the server")
        s.settimeout(max(0.1, end - time.time()))
        chunk = s.recv(4096)
        if not chunk:
            sys.exit("the server closed")
        seen += chunk
    return seen

def say(s, line):
    s.sendall((line + "\r\n").encode())
    time.sleep(0.3)

alice = person("alice")
say(alice, "JOIN #help")
say(alice, "JOIN #tarvo")
say(alice, "TOPIC #tarvo :Tarvo: small, fast IRC for desktops and handhelds")
others = [person(nick) for nick in ("bob", "carol", "dmitri", "eun-ji")]
for other in others:
    say(other, "JOIN #tarvo")
say(alice, "MODE #tarvo +v bob")
read_until(alice, r"tarvo-demo!\S* JOIN :#tarvo", 30)
time.sleep(1)
bob, carol, dmitri, eunji = others
say(carol, "PRIVMSG #tarvo :anyone tried the new build on the handheld yet?")
say(dmitri, "PRIVMSG #tarvo :yes, on the train this morning - the window fits the screen now")
say(eunji, "PRIVMSG #tarvo :\x1dfinally\x1d. the member list can be dragged wider too")
say(alice, "PRIVMSG #tarvo :morning! the release notes are up: https://example.org/tarvo/notes.")
say(bob, "PRIVMSG #tarvo :\x02nice\x02 - the \x0304red\x03, \x0309green\x03 and \x0312blue\x03 lines look right now")
say(carol, "PRIVMSG #tarvo :\x01ACTION pours everyone a coffee\x01")
say(dmitri, "PRIVMSG #tarvo :tarvo-demo: does the find bar work on your phone too?")
say(eunji, "PRIVMSG #tarvo :it does, Ctrl+F here and the menu on the handheld")
say(alice, "PRIVMSG #help :tarvo-demo: got a minute for a question?")
time.sleep(2)
open(ready, "w").close()
time.sleep(60)
PY
pids+=($!)
for _ in $(seq 300); do [ -e "$demo/ready" ] && break; sleep 0.1; done
[ -e "$demo/ready" ] || { cat "$demo/people.log" >&2; echo "the people did not get to talk" >&2; exit 1; }

wid=$(DISPLAY=":$display" xwininfo -root -tree | awk '/"Tarvo"/ { print $1; exit }')
[ -n "$wid" ] || { echo "no Tarvo window on the display" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
DISPLAY=":$display" /usr/bin/import -window "$wid" "$out"
echo "wrote $out"
