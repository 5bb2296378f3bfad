"""One end-to-end world: a fresh fake-services, a fresh data folder and keyring, and the real
launcher started by WebKitWebDriver with --automation, driven through selenium."""
import base64
import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.webkitgtk.options import Options

from driver import repainted_screenshot

BUILD = os.environ.get("VDH_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
LAUNCHER = os.path.join(BUILD, "src", "shell", "vdh-launcher")
SERVICES = os.path.join(BUILD, "tests", "fakes", "fake-services")
OUT = os.environ.get("VDH_E2E_OUT", os.path.join(BUILD, "tests", "e2e", "out"))

# A private Secret Service on a private session bus, so that the stored token can be checked and
# the tester's own keyring is never touched.
KEYRING = r'''
printf %s vdh-e2e | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
tries=0
until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
  tries=$((tries + 1)); [ $tries -gt 200 ] && exit 1; sleep 0.05
done
echo "$DBUS_SESSION_BUS_ADDRESS" > "$VDH_E2E_BUS_FILE"
exec "$@"
'''


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class World:
    def __init__(self, name, services_args=(), launcher_args=(), copy_launcher=False):
        """copy_launcher: the launcher runs from a copy in the world's folder, which it may
        replace (a self-update); the build's own file is never touched."""
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("no display: run through scripts/test, which starts a private Xvfb")
        self.name = name
        self.out = os.path.join(OUT, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.state = tempfile.mkdtemp(prefix="vdh-e2e.")
        self.shots = 0
        self.logs = []
        self.services = self.driver_proc = self.driver = None
        self.ended_sessions = []  # of launcher processes that have since restarted, oldest first
        self.attached_drivers = []  # drivers attached to a restarted launcher
        self.launcher = os.path.abspath(LAUNCHER)
        try:
            if copy_launcher:
                os.makedirs(self.path("bin"))
                self.launcher = shutil.copy2(LAUNCHER, self.path("bin", "vdh-launcher"))
            self._start_services(services_args)
            self._start_driver()
            self._start_session(launcher_args)
        except BaseException:
            self.close()
            raise

    # ---- set-up ------------------------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.state, *parts)

    def _start_services(self, args):
        self.services_log = open(self.path("services.log"), "w")
        self.logs.append(self.services_log)
        # A loaded machine can take longer than a real accept or vote window between two looks at the
        # screen; no case here waits for either to run out (the vote is ended by control).
        self.services = subprocess.Popen([SERVICES, "--state-dir", self.path("services"), "--fast",
                                          "--accept-window-ms", "120000", "--vote-ms", "120000", *args],
                                         stdin=subprocess.DEVNULL, stdout=self.services_log,
                                         stderr=subprocess.STDOUT)
        ready = self.path("services", "ready")
        for _ in range(300):
            if os.path.exists(ready):
                break
            if self.services.poll() is not None:
                raise RuntimeError("fake-services ended: " + open(self.path("services.log")).read())
            time.sleep(0.05)
        self.base = open(ready).read().strip()
        with open(self.path("services", "endpoints.json")) as f:
            self.endpoints = json.load(f)
        self.tls = ssl.create_default_context(cafile=self.endpoints["extra_ca_file"])

    def env(self):
        env = dict(os.environ)
        for d in ("home", "data", "config", "cache", "run"):
            os.makedirs(self.path(d), exist_ok=True)
        os.chmod(self.path("run"), 0o700)
        env.update({
            "HOME": self.path("home"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_RUNTIME_DIR": self.path("run"),
            # The Discord stand-in is the next folder the presence client looks in.
            "TMPDIR": self.path("services", "discord"),
            "VDH_ENDPOINTS": self.path("services", "endpoints.json"),
            "VDH_E2E_BUS_FILE": self.path("bus"),
        })
        for k in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(k, None)
        return env

    def _start_driver(self):
        self.port = free_port()
        self.driver_log = open(self.path("driver.log"), "w")
        self.logs.append(self.driver_log)
        self.driver_proc = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c", KEYRING, "keyring", "WebKitWebDriver", f"--port={self.port}"],
            env=self.env(), stdout=self.driver_log, stderr=subprocess.STDOUT, start_new_session=True)
        for _ in range(200):
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                if self.driver_proc.poll() is not None:
                    raise RuntimeError("WebKitWebDriver ended: " + open(self.path("driver.log")).read())
                time.sleep(0.05)
        raise RuntimeError("WebKitWebDriver does not listen")

    def _start_session(self, args):
        options = Options()
        options.binary_location = self.launcher
        options.add_argument("--automation")
        for a in args:
            options.add_argument(a)
        options.set_capability("browserName", "vdh-launcher")
        RemoteConnection.set_timeout(90)  # no command may hang a test forever
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
        self.main = self.driver.current_window_handle

    def launcher_pid(self):
        """The launcher's process (a child of the driver's tree), or None."""
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
                with open(f"/proc/{name}/environ", "rb") as f:
                    mine = (b"VDH_ENDPOINTS=" + self.path("services", "endpoints.json").encode()) in f.read().split(b"\0")
            except OSError:
                continue
            if mine and argv and argv[0].endswith(b"vdh-launcher"):
                return int(name)
        return None

    def own_pids(self):
        """Every process that runs with this world's environment (the launcher, WebKit's
        helpers, the keyring, a game), the launcher's first."""
        marker = b"VDH_ENDPOINTS=" + self.path("services", "endpoints.json").encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) == os.getpid():
                continue
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(name))
            except OSError:
                continue
        launcher = self.launcher_pid()
        return sorted(found, key=lambda p: p != launcher)

    def attach(self, timeout=90):
        """A WebDriver session on the launcher that is already running, after it replaced its
        own process (a restart ends the driver's first session): a second WebKitWebDriver
        connects to the inspector server that the restarted process took over from its
        environment."""
        # Until the exec the old process still answers, on the same inspector port.
        def ended():
            try:
                self.driver.execute_script("return 1")
                return False
            except WebDriverException:
                return True
        self.wait_until("the session's end at the restart", ended, timeout)
        pid = self.wait_until("the launcher", self.launcher_pid, timeout)
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        target = env[b"WEBKIT_INSPECTOR_SERVER"].decode()
        port = free_port()
        log = open(self.path(f"attached-driver-{len(self.attached_drivers) + 1}.log"), "w")
        self.logs.append(log)
        proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}", f"--target={target}"], env=self.env(),
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.attached_drivers.append(proc)
        options = Options()
        options.set_capability("browserName", "vdh-launcher")
        deadline = time.monotonic() + timeout
        while True:
            try:
                session = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
                break
            except Exception:
                # Neither the driver nor the restarted launcher's inspector server may listen yet.
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise
                time.sleep(0.2)
        # The page helpers drive the new session from now on. The ended ones are deleted only at
        # the close: deleting the first would end the process its driver started.
        self.ended_sessions.append(self.driver)
        self.driver = session
        self.main = self.driver.current_window_handle
        return session

    def restart_session(self, args=()):
        """A new WebDriver session, that is a new start of the launcher on the same data."""
        try:
            self.driver.quit()
        except Exception:
            pass
        self._start_session(args)

    def close(self):
        # A game the launcher started outlives it: end it through its match server, then by pid.
        pids = []
        game = self.game_dir()
        if self.services is not None and self.services.poll() is None:
            try:
                pids = self.service_state()["gamePids"]
                self.control("end-match")
            except Exception:
                pass
        for d in [self.driver, *reversed(self.ended_sessions)]:
            if d is not None:
                try:
                    d.quit()
                except Exception:
                    pass
        for p in [*self.attached_drivers, self.driver_proc, self.services]:
            if p is not None and p.poll() is None:
                try:
                    os.killpg(p.pid, 15) if p is not self.services else p.terminate()
                    p.wait(10)
                except Exception:
                    p.kill()
        for pid in pids:
            try:
                # The game's command line names only its argument file: know it by its folder.
                if game and os.path.realpath(f"/proc/{pid}/cwd") == os.path.realpath(game):
                    os.kill(pid, 9)
            except OSError:
                pass
        # Whatever outlived its driver (a launcher that restarted itself is no longer the process
        # the driver started): by pid.
        for pid in self.own_pids():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        for f in self.logs:
            f.close()
        for name in os.listdir(self.state):
            if name.endswith(".log"):
                shutil.copy(self.path(name), self.out)
        game = self.game_dir()
        for name in ("logs/launcher-game.log", "standin-seen/args"):
            if game and os.path.exists(os.path.join(game, name)):
                shutil.copy(os.path.join(game, name), os.path.join(self.out, os.path.basename(name)))
        shutil.rmtree(self.state, ignore_errors=True)

    # ---- the service stand-in ----------------------------------------------------------

    def control(self, command, args=None):
        req = urllib.request.Request(f"{self.base}/control/{command}", data=json.dumps(args or {}).encode(),
                                     method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.tls) as r:
            return json.load(r)

    def _read_control(self, what):
        with urllib.request.urlopen(f"{self.base}/control/{what}", context=self.tls) as r:
            return json.load(r)

    def service_state(self):
        return self._read_control("state")

    def discord_frames(self):
        """The frames the Discord stand-in received: {connection, opcode, body}."""
        return self._read_control("discord")

    def stored_tokens(self):
        """The sign-in entries in the launcher's private keyring (their attribute lines)."""
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=open(self.path("bus")).read().strip())
        out = subprocess.run(["secret-tool", "search", "--all", "account", "microsoft"], env=env,
                             capture_output=True, text=True, timeout=30)
        return [line for line in (out.stdout + out.stderr).splitlines() if line.startswith("attribute.account")]

    def update_state(self):
        """The update package's downloads: {waiting (at the held last piece), packageRequests}."""
        return self._read_control("update")

    def requests(self):
        """Every request the stand-ins answered: {method, target, status, userAgent}."""
        return self._read_control("requests")

    # ---- the page ----------------------------------------------------------------------

    def frames(self):
        """Two animation frames: a screenshot taken after them shows the latest state."""
        # A hidden window draws no frames: give up on them after a second.
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "setTimeout(() => done(false), 1000);"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")

    def set_prefs(self, prefs):
        """Stores page preferences (as the settings screen would) and starts the page again."""
        for name, value in prefs.items():
            self.driver.execute_script("localStorage.setItem(arguments[0], arguments[1])", "vdh." + name,
                                       json.dumps(value))
        self.driver.refresh()

    def shot(self, step):
        """A screenshot of the main window into the test's output folder. A hidden window has
        no frame to show (and WebDriver would wait for one forever): a note stands in for it."""
        drawn = self.frames()
        for _ in range(5):  # a busy page can take longer than a second for its frames
            if drawn or self.driver.execute_script("return document.visibilityState") != "visible":
                break
            drawn = self.frames()
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}-{step}.png")
        if not drawn:
            path = path[:-4] + ".hidden.txt"
            with open(path, "w") as f:
                f.write("the window was hidden\n")
            return path
        with open(path, "wb") as f:
            f.write(base64.b64decode(repainted_screenshot(self.driver)))
        return path

    def find(self, test_id):
        return self.driver.find_elements(By.CSS_SELECTOR, f'[data-test="{test_id}"]')

    def wait_until(self, what, pred, timeout=30, interval=0.1):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = pred()
                if last:
                    return last
            except (StaleElementReferenceException, WebDriverException) as e:
                last = e
            time.sleep(interval)
        try:
            self.shot("timeout-" + what.replace(" ", "-"))
        except Exception:
            pass  # no session to look through
        raise AssertionError(f"timed out waiting for {what} (last: {last!r})")

    def wait_for(self, test_id, timeout=30):
        """The first shown element with this data-test."""
        def shown():
            return next((e for e in self.find(test_id) if e.is_displayed()), None)
        return self.wait_until(test_id, shown, timeout)

    def wait_gone(self, test_id, timeout=30):
        self.wait_until(test_id + " gone", lambda: not any(e.is_displayed() for e in self.find(test_id)), timeout)

    def click(self, test_id, timeout=30):
        el = self.wait_for(test_id, timeout)
        self.wait_until(test_id + " enabled", el.is_enabled, timeout)
        el.click()
        return el

    def text(self, test_id, timeout=30):
        return self.wait_for(test_id, timeout).text

    # ---- files the launcher wrote ------------------------------------------------------

    def game_dir(self):
        data = self.path("data")
        for name in os.listdir(data):
            g = os.path.join(data, name, "game")
            if os.path.isdir(g):
                return g
        return None

    def game_cmdline(self):
        """The arguments the game stand-in was given (its argument file read), as it recorded
        them; None before it ran."""
        g = self.game_dir()
        f = g and os.path.join(g, "standin-seen", "args")
        if not f or not os.path.exists(f):
            return None
        with open(f, "rb") as fh:
            return fh.read().decode(errors="replace").split("\0")
