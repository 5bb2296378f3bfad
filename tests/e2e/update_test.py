#!/usr/bin/python3
"""A self-update in the real launcher: the boot screen finds the offered version, downloads and
checks it, puts it in place of the running file and restarts, and the restarted process is the
new version (a second build of the same launcher, one patch version ahead)."""
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import sign_in  # noqa: E402
from world import BUILD, World  # noqa: E402

NEXT = os.environ.get("VDH_NEXT_LAUNCHER", os.path.join(BUILD, "src", "shell", "vdh-launcher-next"))
NEXT_VERSION = os.environ.get("VDH_NEXT_VERSION")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def webkit_helpers(w):
    """WebKit's web and network processes of this world."""
    out = []
    for pid in w.own_pids():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"/WebKit" in f.read().split(b"\0")[0]:
                    out.append(pid)
        except OSError:
            pass
    return out


class SelfUpdate(unittest.TestCase):
    def test_an_offered_update_is_installed_and_the_launcher_restarts_as_it(self):
        self.assertTrue(NEXT_VERSION, "VDH_NEXT_VERSION names the next build's version")
        # The package's last piece waits for the test, so the download can be seen under way.
        w = World("self-update", ["--scenario", "update-offered", "--update-version", NEXT_VERSION,
                                  "--update-package", NEXT, "--hold-update"], copy_launcher=True)
        try:
            running = w.driver.capabilities["browserVersion"]
            self.assertNotEqual(running, NEXT_VERSION)
            first = digest(w.launcher)
            package = digest(NEXT)
            self.assertNotEqual(first, package)

            w.wait_for("terms-screen")
            w.shot("terms")
            w.click("terms-accept")
            w.wait_for("boot-screen")
            detail = w.wait_until("the offered update", lambda: "→" in w.text("boot-detail") and w.text("boot-detail"))
            self.assertEqual(detail, f"V{running} → V{NEXT_VERSION}")
            w.wait_until("the package's last piece held", lambda: w.update_state()["waiting"], 60)
            w.wait_until("the bar moved by the download", lambda: w.find("boot-fill")[0].value_of_css_property(
                "width") not in ("0px", "auto"))
            w.shot("update-downloading")
            # Nothing is written beside the launcher before the whole package is in and checked.
            self.assertEqual(digest(w.launcher), first)
            self.assertEqual(os.listdir(w.path("bin")), ["vdh-launcher"])
            pid = w.launcher_pid()
            old_helpers = webkit_helpers(w)
            self.assertTrue(old_helpers)

            w.control("release-update")
            w.wait_until("the launcher's file replaced by the package", lambda: digest(w.launcher) == package, 60)
            w.attach()
            # The same process, now running the file at the launcher's path: the package.
            self.assertEqual(w.launcher_pid(), pid)
            self.assertEqual(os.readlink(f"/proc/{pid}/exe"), w.launcher)
            self.assertEqual(os.stat(f"/proc/{pid}/exe").st_ino, os.stat(w.launcher).st_ino)
            self.assertEqual(w.driver.capabilities["browserVersion"], NEXT_VERSION)
            self.assertEqual(os.listdir(w.path("bin")), ["vdh-launcher"])
            # The first image's WebKit processes end with it.
            w.wait_until("the first WebKit processes gone", lambda: not set(old_helpers) & set(webkit_helpers(w)))

            # The new version asks for updates under its own name and is offered none: it goes on
            # to the files and the sign-in.
            w.wait_until("the update check of the new version", lambda: any(
                r["target"] == "/launcher/latest.json" and r["userAgent"].endswith("/" + NEXT_VERSION)
                for r in w.requests()), 60)
            # The terms accepted before the update stay accepted.
            w.wait_until("terms, boot or sign-in",
                         lambda: w.find("terms-screen") or w.find("boot-screen") or w.find("login-screen"), 60)
            self.assertFalse(w.find("terms-screen"))
            w.wait_for("login-screen", 120)
            w.shot("restarted")
            self.assertEqual(w.update_state()["packageRequests"], 1)
            sign_in(w)
            w.click("nav-settings")
            w.wait_for("settings")
            self.assertIn(f"V{NEXT_VERSION}", w.text("settings-version").upper())
            w.shot("settings-new-version")

            # Closing its window ends the restarted launcher and its WebKit processes.
            w.driver.close()
            w.wait_until("the launcher gone", lambda: w.launcher_pid() is None and not webkit_helpers(w), 30)
        finally:
            w.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
