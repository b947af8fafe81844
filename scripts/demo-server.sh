# Sourced by demo.sh and screenshot.sh: a throw-away ngircd on 127.0.0.1 and
# a Tarvo home that connects to it and joins #tarvo.
#
# start_demo_server DIR: sets port and server_pid; DIR/home is the home.
# stop_demo_server: ends the server if it runs.

start_demo_server() {
  local demo=$1
  # A port nobody listens on.
  port=
  for _ in $(seq 50); do
    local candidate=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "no free port for the demo server" >&2; return 1; }
  local ngircd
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
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the demo server did not start" >&2
  return 1
}

stop_demo_server() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  fi
  server_pid=
}
