#!/usr/bin/env bash
# A throw-away IRC server on 127.0.0.1 and Tarvo connected to it, so the
# client can be tried without a network. Both stop when Tarvo exits.
set -euo pipefail

tarvo=${1:-build/tarvo}
demo=$(mktemp -d /tmp/tarvo-demo.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# A port nobody listens on.
port=
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port for the demo server" >&2; exit 1; }
ngircd=$(command -v ngircd || echo /usr/sbin/ngircd)

mkdir -p "$demo/home"
echo "Welcome to the Tarvo demo server." > "$demo/ngircd.motd"
cat > "$demo/ngircd.conf" <<CONF
[Global]
Name = irc.tarvo.demo
Info = Tarvo demo server
AdminInfo1 = Tarvo demo
AdminInfo2 = 127.0.0.1
AdminEMail = demo@tarvo.invalid
Listen = 127.0.0.1
Ports = $port
MotdFile = $demo/ngircd.motd
[Limits]
MaxConnectionsIP = 0
MaxNickLength = 30
[Options]
DNS = no
Ident = no
PAM = no
CONF

cat > "$demo/home/Tarvo.ini" <<INI
Server = 127.0.0.1
ServerPort = $port
Nick1 = tarvo-demo
Nick2 = tarvo-demo2
AutoConnect = 1
INI
cat > "$demo/home/Tarvo_events.ini" <<EVENTS
[Connect]
/join #tarvo
EVENTS

"$ngircd" -n -f "$demo/ngircd.conf" > "$demo/ngircd.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

echo "Demo server on 127.0.0.1:$port; a second client can join #tarvo there."
"$tarvo" --home "$demo/home"
