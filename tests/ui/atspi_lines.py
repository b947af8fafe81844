#!/usr/bin/env python3
"""Reads a channel's lines the way a screen reader does: over the real AT-SPI bus.

Starts Xvfb on a free display, a private session bus, the accessibility bus,
a loopback IRC server that welcomes Tarvo into #tarvo where alice says a line
with formatting codes, and Tarvo itself; then asks the bus, from a separate
process as a screen reader would, for Tarvo's list of #tarvo's lines until the
line is there, codes stripped. Every process it started is ended, whatever
happens.

    atspi_lines.py TARVO           the test
    atspi_lines.py --read NAME     one look at the bus: the items of list NAME as JSON
"""

import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

CHANNEL = "#tarvo"
LIST_NAME = "Messages in " + CHANNEL
SAID = "\x02hello\x02 from \x0304alice\x03"
SHOWN = "<alice> hello from alice"
DEADLINE_S = 30


def read_lines(list_name):
    """One look: the names of the items of Tarvo's list list_name, or None."""
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "tarvo":
            continue
        pending = [app]
        while pending:
            node = pending.pop()
            for child in node:
                if child is None:
                    continue
                role = child.getRole()
                if role == pyatspi.ROLE_LIST:
                    # Only the list looked for is read: Debug's holds every line.
                    if child.name == list_name:
                        return [item.name for item in child
                                if item is not None and item.getRole() == pyatspi.ROLE_LIST_ITEM]
                    continue
                pending.append(child)
    return None


class LoopbackServer:
    """Welcomes one client into CHANNEL, where alice says SAID, and answers PINGs."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(DEADLINE_S)
        self.port = self.listener.getsockname()[1]
        self.said = threading.Event()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        with client:
            client.settimeout(0.2)
            pending = b""
            while not self.stop.is_set():
                try:
                    data = client.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    return
                if not data:
                    return
                pending += data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    self.answer(client, line.decode("utf-8", "replace").strip())

    def answer(self, client, line):
        words = line.split(" ")
        if words[:2] == ["CAP", "LS"]:
            client.sendall(b":irc.test CAP * LS :\r\n")
        elif words[0] == "PING":
            client.sendall(("PONG " + " ".join(words[1:]) + "\r\n").encode())
        elif words[0] == "USER":
            burst = (":irc.test 001 tarvo :Welcome\r\n"
                     ":tarvo!t@h JOIN :{c}\r\n"
                     ":irc.test 353 tarvo = {c} :tarvo @alice\r\n"
                     ":irc.test 366 tarvo {c} :End of /NAMES list.\r\n"
                     ":alice!a@h PRIVMSG {c} :{s}\r\n").format(c=CHANNEL, s=SAID)
            client.sendall(burst.encode())
            self.said.set()

    def close(self):
        self.stop.set()
        self.listener.close()
        self.thread.join(5)


def read_first_line(stream, deadline, what):
    """A line from a pipe, waiting at most until deadline."""
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise RuntimeError("no " + what + " in time")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise RuntimeError(what + " ended early")
        line += chunk
    return line.decode().strip()


def end(process):
    """Ends a process and everything in its group; waits for it."""
    if process is None or process.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(wait)
            return
        except subprocess.TimeoutExpired:
            pass


def run(tarvo):
    deadline = time.monotonic() + DEADLINE_S
    work = tempfile.mkdtemp(prefix="tarvo-atspi-")
    processes = []
    server = None

    def start(args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        processes.append(process)
        return process

    try:
        runtime = os.path.join(work, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="0")
        for name in ("AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)

        # Xvfb picks a free display itself and tells its number.
        display_read, display_write = os.pipe()
        start(["Xvfb", "-displayfd", str(display_write), "-screen", "0", "800x600x24",
               "-nolisten", "tcp"], pass_fds=[display_write],
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(display_write)
        with os.fdopen(display_read, "rb", buffering=0) as pipe:
            env["DISPLAY"] = ":" + read_first_line(pipe, deadline, "display")

        bus = start(["dbus-daemon", "--session", "--nofork", "--print-address"],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_first_line(bus.stdout, deadline, "bus address")

        start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        server = LoopbackServer()
        home = os.path.join(work, "home")
        os.mkdir(home)
        with open(os.path.join(home, "Tarvo.ini"), "w") as ini:
            ini.write("Server = 127.0.0.1\nServerPort = {}\nNick1 = tarvo\nAutoConnect = 1\n"
                      "CheckForUpdates = 0\nNotifications = 0\n".format(server.port))
        tarvo_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                         QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        start([tarvo, "--home", home], env=tarvo_env,
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        if not server.said.wait(max(0, deadline - time.monotonic())):
            print("Tarvo never registered with the loopback server", file=sys.stderr)
            return 1

        # Each look is a fresh client of the bus, as a screen reader coming
        # later is; the list shows once Tarvo has drawn the burst.
        last = None
        trouble = ""
        while time.monotonic() < deadline:
            try:
                look = subprocess.run([sys.executable, os.path.abspath(__file__), "--read",
                                       LIST_NAME], env=env, capture_output=True, text=True,
                                      timeout=max(1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                break
            trouble = look.stderr.strip()
            if look.returncode == 0:
                last = json.loads(look.stdout)
                if last and any(line.endswith(SHOWN) for line in last):
                    print("read over AT-SPI:", last[-1])
                    return 0
            time.sleep(0.1)
        print("no item reads {!r}; last look: {!r} {}".format(SHOWN, last, trouble),
              file=sys.stderr)
        return 1
    finally:
        for process in reversed(processes):
            end(process)
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        lines = read_lines(sys.argv[2])
        print(json.dumps(lines))
        return 0 if lines is not None else 1
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return run(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
