"""Drive the real launcher through the standard WebKitGTK WebDriver (WebKitWebDriver).

The launcher must be a development-overrides build: only such a build accepts the
``--automation`` argument that the driver passes when it starts the program.

Use::

    from driver import LauncherSession

    with LauncherSession("/path/to/vdh-launcher",
                         env={"VDH_ENDPOINTS": "/tmp/x/endpoints.json"},
                         data_dir="/tmp/x/data") as app:
        app.driver.find_element(By.CSS_SELECTOR, "#app")    # a selenium WebDriver
        app.screenshot("/tmp/out/home.png")                  # waits two frames first
    # leaving the block deletes the session, which closes every window and so ends the
    # launcher; the driver (and a private Xvfb, if one was started) are stopped too.

- ``env``: added to this process's environment for the driver, which hands it on to the
  launcher it starts (endpoints file, CA file, and so on).
- ``data_dir``: the launcher's XDG folders (data, cache, config) are made inside it, so
  each session starts from a fresh data folder.
- ``args``: more arguments for the launcher after ``--automation``.
- Without ``DISPLAY`` a private Xvfb is started (``-displayfd`` picks a free display).
- ``app.launcher_pids()`` lists the driver's child processes (the launcher), and
  ``app.wait_launcher_gone()`` waits for them to end, e.g. after a ``quit()``.

Screenshots lag a frame behind input; ``app.wait_frames()`` waits two animation frames,
which ``screenshot()`` does before every capture.
"""

import base64
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.webkitgtk.options import Options

# WebDriver's screenshot waits for the view's next paint after it is asked for. A view that
# paints without compositing (on a software GL) paints only what changes, so on a still page it
# would wait forever: while a screenshot is taken one transparent pixel is repainted every 50 ms,
# which leaves the picture as it is.
REPAINT_ON = (
    "const d = document.createElement('div');"
    "d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';"
    "document.documentElement.appendChild(d);"
    "const colours = ['rgba(0, 0, 0, 0)', 'rgba(1, 1, 1, 0)'];"
    "let n = 0;"
    "const timer = setInterval(() => { d.style.backgroundColor = colours[n++ % 2]; }, 50);"
    "window.__vdhShotRepaint = () => { clearInterval(timer); d.remove(); };")
REPAINT_OFF = "window.__vdhShotRepaint?.(); delete window.__vdhShotRepaint;"


def repainted_screenshot(driver):
    """The view's screenshot as base64 PNG text, taken while the view repaints."""
    driver.execute_script(REPAINT_ON)
    try:
        return driver.get_screenshot_as_base64()
    finally:
        driver.execute_script(REPAINT_OFF)


DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
APPLICATION_NAME = "vdh-launcher"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_xvfb():
    """A private Xvfb; returns (display name, process)."""
    read, write = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as f:
        while not number.endswith(b"\n"):
            c = f.read(1)
            if not c:
                proc.kill()
                raise RuntimeError("Xvfb did not start")
            number += c
    return ":" + number.decode().strip(), proc


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


class LauncherSession:
    def __init__(self, binary, env=None, data_dir=None, args=(), startup_timeout=60):
        self.binary = os.path.abspath(binary)
        self.env = dict(env or {})
        self.data_dir = data_dir
        self.args = list(args)
        self.startup_timeout = startup_timeout
        self.driver = None
        self._driver_proc = None
        self._xvfb = None
        self._own_data = None
        self.log_path = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        env = dict(os.environ)
        if not env.get("DISPLAY"):
            display, self._xvfb = start_xvfb()
            env["DISPLAY"] = display
        if self.data_dir is None:
            self._own_data = tempfile.mkdtemp(prefix="vdh-e2e-")
            self.data_dir = self._own_data
        for name, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
            path = os.path.join(self.data_dir, sub)
            os.makedirs(path, exist_ok=True)
            env[name] = path
        env.update(self.env)
        self.display = env["DISPLAY"]

        port = free_port()
        self.log_path = os.path.join(self.data_dir, "webdriver.log")
        log = open(self.log_path, "ab")
        self._driver_proc = subprocess.Popen([DRIVER, f"--port={port}"], env=env, stdout=log, stderr=log)
        log.close()
        url = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + 20
        while True:
            try:
                with urllib.request.urlopen(url + "/status", timeout=1):
                    break
            except OSError:
                if time.monotonic() > deadline or self._driver_proc.poll() is not None:
                    self.stop()
                    raise RuntimeError("WebKitWebDriver did not start; see " + self.log_path)
                time.sleep(0.05)

        options = Options()
        options.binary_location = self.binary
        options.add_argument("--automation")
        for a in self.args:
            options.add_argument(a)
        # The driver matches browserName against the name the launcher reports.
        options.set_capability("browserName", APPLICATION_NAME)
        # A launcher that ends at start leaves the driver waiting for it for ever.
        RemoteConnection.set_timeout(self.startup_timeout)
        try:
            self.driver = webdriver.Remote(command_executor=url, options=options)
        except Exception as e:
            log = self.log_tail()
            self.stop()
            raise RuntimeError(f"no session with the launcher: {e}\n{log}") from e
        finally:
            RemoteConnection.reset_timeout()
        return self.driver

    def log_tail(self, lines=30):
        """The end of the driver's log, which holds the launcher's standard error."""
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def launcher_pids(self):
        return children_of(self._driver_proc.pid) if self._driver_proc else []

    def wait_launcher_gone(self, timeout=15):
        deadline = time.monotonic() + timeout
        while self.launcher_pids():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def wait_frames(self):
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")

    def screenshot(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.wait_frames()
        with open(path, "wb") as f:
            f.write(base64.b64decode(repainted_screenshot(self.driver)))
        return path

    def quit(self):
        """Deletes the session; the launcher closes its windows and ends."""
        if self.driver is not None:
            try:
                self.driver.quit()
            finally:
                self.driver = None

    def stop(self):
        try:
            self.quit()
        except Exception:
            pass
        if self._driver_proc is not None:
            for pid in self.launcher_pids():
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            self._driver_proc.terminate()
            try:
                self._driver_proc.wait(10)
            except subprocess.TimeoutExpired:
                self._driver_proc.kill()
                self._driver_proc.wait()
            self._driver_proc = None
        if self._xvfb is not None:
            self._xvfb.terminate()
            self._xvfb.wait()
            self._xvfb = None
        if self._own_data is not None:
            shutil.rmtree(self._own_data, ignore_errors=True)
            self._own_data = None
