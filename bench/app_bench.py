#!/usr/bin/python3
"""The real launcher under a private Xvfb against fake-services, one line per screen.
Start: time from start to the first screen drawn (a plain start, no WebDriver, on a session bus
of its own), for the first start with empty caches of its own (data, WebKit's and the GL shader
cache) and, as the median of --starts more, a start after it that finds them. Then, driven
through WebDriver, each screen's CPU use while idle (% of one core: the program and WebKit's
web and network processes, from /proc) and proportional set size: every tab, the queue, the
offer, the vote, the starting overlay, and the window hidden while a game runs (the game's
processes left out). On home also the page's own main-thread time with every animation paused
(script_ms_per_s). The last line reads start_ms= first_start_ms= pss_mb= idle_cpu_pct=
hidden_cpu_pct=, with PSS and idle CPU of the worst screen shown.

Run through scripts/bench app [--idle-s S] [--settle-s S] [--starts N] [--rounds N]."""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")


def log(*args):
    print("bench app:", *args, file=sys.stderr, flush=True)


# ---- processes -------------------------------------------------------------------------

def children_map():
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(name))
    return kids


def family(pid):
    """The program and every process below it (WebKit's helpers are its children)."""
    kids, out, todo = children_map(), [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def cpu_pct(root, seconds, skip=()):
    """CPU of the program's family over `seconds`, in % of one core. Processes in `skip`
    (the game) are left out, with their children."""
    def sample():
        out = {}
        excluded = set()
        for s in skip:
            excluded.update(family(s))
        for p in family(root):
            if p in excluded:
                continue
            t = cpu_ticks(p)
            if t is not None:
                out[p] = t
        return out
    before = sample()
    t0 = time.monotonic()
    time.sleep(seconds)
    after = sample()
    elapsed = time.monotonic() - t0
    used = sum(t - before.get(p, 0) for p, t in after.items())
    return 100.0 * used / TICK / elapsed


# ---- screen ----------------------------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads the display's pixels through libX11: a grab costs a few milliseconds, so the probe
    neither lags nor loads the machine."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def colours(self, x=320, y=200, width=640, height=400):
        """Distinct colours in the middle of the screen (where the window's content sits): 1
        before the window, a few for an empty window, many once text is drawn."""
        img = self.x.XGetImage(self.dpy, self.root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return 0
        im = img.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XFree(im.data)
        self.x.XFree(img)
        if im.bits_per_pixel != 32:
            return len(set(data[::3]))
        return len(set(memoryview(data).cast("I")[::3]))


def first_screen_drawn(screen, session=None):
    """The probe of the start time: true once the page's first screen is on the display.
    With a WebDriver session it asks the page (the terms screen, two frames later); without
    one it waits for drawn text on the screen."""
    if session is not None:
        return session.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const drawn = () => !!document.querySelector('.terms, [data-screen=terms]');"
            "if (!drawn()) return done(false);"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
    return screen.colours() >= 16


# ---- the run ---------------------------------------------------------------------------

def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def start_services(build, state):
    log_file = open(os.path.join(state, "services.log"), "w")
    proc = subprocess.Popen([os.path.join(build, "tests/fakes/fake-services"), "--state-dir",
                             os.path.join(state, "services"), "--fast"],
                            stdin=subprocess.DEVNULL, stdout=log_file, stderr=subprocess.STDOUT)
    ready = os.path.join(state, "services", "ready")
    for _ in range(300):
        if os.path.exists(ready):
            return proc
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    raise RuntimeError("fake-services did not start; see " + log_file.name)


def launcher_env(state, display, services_dir):
    env = dict(os.environ)
    for d in ("data", "config", "cache"):
        os.makedirs(os.path.join(state, d), exist_ok=True)
    env.update({
        "DISPLAY": display,
        "VDH_ENDPOINTS": os.path.join(services_dir, "endpoints.json"),
        "XDG_DATA_HOME": os.path.join(state, "data"),
        "XDG_CONFIG_HOME": os.path.join(state, "config"),
        "XDG_CACHE_HOME": os.path.join(state, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(services_dir, "discord"),
    })
    env.pop("WAYLAND_DISPLAY", None)
    return env


def start_session_bus(state):
    """A session bus of the bench's own, as every desktop session has: without one, GLib would
    autolaunch a bus through X11 inside the measured start."""
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, check=True).stdout.split()
    return out[0], int(out[1])


def time_start(build, state, display, screen, name):
    """Milliseconds from the launcher's start to its first screen on the display, with a fresh
    data folder (so the first screen is the terms)."""
    env = launcher_env(os.path.join(state, name), display, os.path.join(state, "services"))
    env["MESA_SHADER_CACHE_DIR"] = os.path.join(state, "mesa-shader-cache")
    exe = os.path.join(build, "src/shell/vdh-launcher")
    t0 = time.monotonic()
    app = subprocess.Popen([exe], env=env, stdout=open(os.path.join(state, name + ".log"), "w"),
                           stderr=subprocess.STDOUT)
    try:
        while time.monotonic() - t0 < 30:
            if app.poll() is not None:
                raise RuntimeError("the launcher ended early; see " + os.path.join(state, name + ".log"))
            if first_screen_drawn(screen):
                return (time.monotonic() - t0) * 1000
        raise RuntimeError("no screen drawn within 30 s")
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


def one_round(build, args):
    state = tempfile.mkdtemp(prefix="vdh-bench-app.")
    xvfb = services = None
    bus_pid = None
    saved_bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    try:
        xvfb, display = start_xvfb()
        os.environ["DBUS_SESSION_BUS_ADDRESS"], bus_pid = start_session_bus(state)
        services = start_services(build, state)
        screen = Screen(display)
        # The first start on a machine also fills the system's file cache and the GL shader
        # cache; every later start, even with a fresh data folder, finds them.
        first_ms = time_start(build, state, display, screen, "first-start")
        starts = [time_start(build, state, display, screen, f"start-{i + 1}") for i in range(args.starts)]
        start_ms = sorted(starts)[len(starts) // 2]
        print(f"screen=start start_ms={start_ms:.0f} first_start_ms={first_ms:.0f} "
              f"starts={','.join(f'{t:.0f}' for t in starts)} loadavg={os.getloadavg()[0]:.1f}", flush=True)
        services.terminate()
        services.wait(10)
        services = None
        pss_mb, idle, hidden = driven_round(display, args)
        return start_ms, first_ms, pss_mb, idle, hidden
    finally:
        for p in (services, xvfb):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if bus_pid:
            try:
                os.kill(bus_pid, 15)
            except OSError:
                pass
        if saved_bus is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved_bus
        if not args.keep:
            shutil.rmtree(state, ignore_errors=True)


def game_pids(root):
    return [p for p in family(root) if comm(p) == "java"]


def thread_ticks(pid):
    """CPU ticks of the process's first thread alone (the web process's main thread runs the
    page's script, style, layout and paint)."""
    return cpu_ticks_of(f"/proc/{pid}/task/{pid}/stat")


def cpu_ticks_of(path):
    try:
        with open(path) as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def web_process(root):
    return next((p for p in family(root) if comm(p).startswith("WebKitWebProc")), None)


# Every running animation of the page stopped where it is, to see what the page costs without them.
PAUSE_ANIMATIONS = """
    const s = document.createElement('style');
    s.id = 'bench-pause';
    s.textContent = '*, *::before, *::after { animation-play-state: paused !important; }';
    document.head.appendChild(s);"""
RESUME_ANIMATIONS = "document.getElementById('bench-pause')?.remove()"


class Screens:
    """One line per screen: CPU of the program's family over the idle span and its PSS."""

    def __init__(self, w, args):
        self.w, self.args, self.pid, self.rows = w, args, w.launcher_pid(), []

    def measure(self, name, skip=(), extra=None):
        time.sleep(self.args.settle_s)
        excluded = {q for p in skip for q in family(p)}
        parts = [(p, comm(p), pss_kb(p)) for p in family(self.pid) if p not in excluded]
        pss = sum(kb for _, _, kb in parts) / 1024
        cpu = cpu_pct(self.pid, self.args.idle_s, skip=skip)
        row = {"screen": name, "cpu_pct": cpu, "pss_mb": pss, **(extra() if extra else {})}
        self.rows.append(row)
        text = " ".join(f"{k}={v:.2f}" if isinstance(v, float) else f"{k}={v}" for k, v in row.items())
        print(f"{text} loadavg={os.getloadavg()[0]:.1f} "
              f"({', '.join(f'{n} {kb / 1024:.0f}' for _, n, kb in parts)} MB)", flush=True)
        return row

    def script_ms_per_s(self):
        """The web process's main thread with every animation paused, in ms per second: the
        page's own script (timers, polls, rebuilds) and whatever it makes WebKit lay out."""
        web = web_process(self.pid)
        if web is None:
            return {}
        self.w.driver.execute_script(PAUSE_ANIMATIONS)
        time.sleep(1)
        before, t0 = thread_ticks(web), time.monotonic()
        time.sleep(self.args.idle_s)
        used, elapsed = thread_ticks(web) - before, time.monotonic() - t0
        self.w.driver.execute_script(RESUME_ANIMATIONS)
        return {"script_ms_per_s": 1000.0 * used / TICK / elapsed}


def driven_round(display, args):
    """Every tab of the application screen, the queue, the offer, the vote and the starting
    overlay, and a hidden window with a game, reached through WebDriver."""
    os.environ["DISPLAY"] = display
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
    os.environ.setdefault("VDH_BUILD_DIR", os.path.abspath(args.build))
    os.environ.setdefault("VDH_E2E_OUT", os.path.join(tempfile.gettempdir(), "vdh-bench-app-shots"))
    from road_test import sign_in, through_boot
    from world import World
    # Each step of the match stays until the bench moves it on, long enough to be measured.
    hold_ms = str(int((args.settle_s + args.idle_s + 30) * 1000))
    w = World("bench", ["--offer-after-ms", hold_ms, "--host-after-ms", hold_ms, "--game-ms", "600000"])
    try:
        through_boot(w)
        sign_in(w)
        s = Screens(w, args)
        s.measure("home", extra=s.script_ms_per_s if args.script else None)
        for tab in ("live", "lobbies", "profile", "leaderboard", "settings"):
            w.click(f"nav-{tab}")
            w.wait_until(f"the {tab} tab", lambda: w.driver.execute_script(
                "return document.querySelector(arguments[0])?.classList.contains('selected')", f'[data-test="nav-{tab}"]'))
            w.shot(tab)
            s.measure(tab)
        w.click("nav-play")
        w.wait_for("home")

        w.click("mode-ranked")
        w.click("play-button")
        w.wait_for("queue-box")
        w.shot("queued")
        s.measure("queue")
        w.control("set", {"offerAfterMs": 0})
        w.wait_for("found", 60)
        w.shot("offer")
        s.measure("offer")
        w.click("accept")
        w.wait_for("vote")
        w.shot("vote")
        s.measure("vote")
        w.control("end-vote")
        w.wait_for("starting")
        w.shot("starting")
        s.measure("starting")
        w.control("set", {"hostAfterMs": 0})

        # The window hides when the game starts (the default preference).
        w.wait_until("the game connected",
                     lambda: w.service_state()["status"].get("match", {}).get("connected"), 120)
        log("page visibility while the game runs: " + w.driver.execute_script("return document.visibilityState"))
        hidden = s.measure("hidden", skip=game_pids(s.pid))
        shown = [r for r in s.rows if r["screen"] != "hidden"]
        return max(r["pss_mb"] for r in s.rows), max(r["cpu_pct"] for r in shown), hidden["cpu_pct"]
    finally:
        w.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(HERE, "..", "build")))
    ap.add_argument("--idle-s", type=float, default=15, help="span of each screen's CPU figure")
    ap.add_argument("--settle-s", type=float, default=4, help="wait on a screen before measuring it")
    ap.add_argument("--starts", type=int, default=3, help="warm starts timed per round (the median counts)")
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--no-script", dest="script", action="store_false",
                    help="leave out the page's script time on the home screen")
    ap.add_argument("--keep", action="store_true", help="keep the state folder (logs)")
    args = ap.parse_args()
    results = [one_round(args.build, args) for _ in range(args.rounds)]
    median = lambda values: sorted(values)[len(values) // 2]
    print(f"start_ms={median([r[0] for r in results]):.0f} first_start_ms={median([r[1] for r in results]):.0f} "
          f"pss_mb={median([r[2] for r in results]):.0f} idle_cpu_pct={median([r[3] for r in results]):.2f} "
          f"hidden_cpu_pct={median([r[4] for r in results]):.2f}", flush=True)


if __name__ == "__main__":
    main()
