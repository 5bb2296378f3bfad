#!/usr/bin/python3
"""Self-updates in the real launcher: the offered version is downloaded, checked, put in place
of the running file, and the launcher restarts as it (a second build of the same launcher, one
patch version ahead). The launcher runs from a copy in the world's folder, never from the
build's file."""
import hashlib
import os
import sys
import unittest

from selenium.common.exceptions import WebDriverException

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import sign_in, through_boot  # noqa: E402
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
    def world(self, name, *services_args):
        self.assertTrue(NEXT_VERSION, "VDH_NEXT_VERSION names the next build's version")
        # The package's last piece waits for the test, so that the download can be seen under way.
        w = World(name, ["--scenario", "update-offered", "--update-version", NEXT_VERSION,
                         "--update-package", NEXT, "--hold-update", *services_args], copy_launcher=True)
        self.running = w.driver.capabilities["browserVersion"]
        self.assertNotEqual(self.running, NEXT_VERSION)
        self.first, self.package = digest(w.launcher), digest(NEXT)
        self.assertNotEqual(self.first, self.package)
        return w

    def held_download(self, w):
        """The boot screen with both versions while the package's last piece is held; the
        launcher's process and its WebKit processes."""
        w.wait_for("boot-screen")
        detail = w.wait_until("the offered update", lambda: "→" in w.text("boot-detail") and w.text("boot-detail"))
        self.assertEqual(detail, f"V{self.running} → V{NEXT_VERSION}")
        w.wait_until("the package's last piece held", lambda: w.update_state()["waiting"], 60)
        w.wait_until("the bar moved by the download",
                     lambda: w.find("boot-fill")[0].value_of_css_property("width") not in ("0px", "auto"))
        w.shot("update-downloading")
        # Nothing is written beside the launcher before the whole package is in and checked.
        self.assertEqual(digest(w.launcher), self.first)
        self.assertEqual(os.listdir(w.path("bin")), ["vdh-launcher"])
        pid = w.launcher_pid()
        old_helpers = webkit_helpers(w)
        self.assertTrue(old_helpers)
        return pid, old_helpers

    def install_from_the_boot_screen(self, w):
        """The held download, then the release, and a session on the restarted process."""
        pid, old_helpers = self.held_download(w)
        w.control("release-update")
        w.wait_until("the launcher's file replaced by the package", lambda: digest(w.launcher) == self.package, 60)
        w.attach()
        # The same process, now running the file at the launcher's path: the package.
        self.assertEqual(w.launcher_pid(), pid)
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), w.launcher)
        self.assertEqual(os.stat(f"/proc/{pid}/exe").st_ino, os.stat(w.launcher).st_ino)
        self.assertEqual(w.driver.capabilities["browserVersion"], NEXT_VERSION)
        self.assertEqual(os.listdir(w.path("bin")), ["vdh-launcher"])
        # The first image's WebKit processes end with it.
        w.wait_until("the first WebKit processes gone", lambda: not set(old_helpers) & set(webkit_helpers(w)))
        # The new version asks for updates under its own name.
        w.wait_until("the update check of the new version", lambda: any(
            r["target"] == "/launcher/latest.json" and r["userAgent"].endswith("/" + NEXT_VERSION)
            for r in w.requests()), 60)

    def shows_the_new_version_and_ends(self, w):
        """The settings screen names the new version, no update is offered any more, and closing
        the window ends the restarted launcher with its WebKit processes."""
        w.wait_for("home", 120)
        self.assertFalse(any(e.is_displayed() for e in w.find("banner")))
        w.click("nav-settings")
        w.wait_for("settings")
        self.assertIn(f"V{NEXT_VERSION}", w.text("settings-version").upper())
        w.shot("settings-new-version")
        self.assertEqual(w.update_state()["packageRequests"], 1)
        w.driver.close()
        w.wait_until("the launcher gone", lambda: w.launcher_pid() is None and not webkit_helpers(w), 30)

    def test_an_update_offered_at_start_is_installed_before_anything_else(self):
        w = self.world("self-update-at-start")
        try:
            w.wait_for("terms-screen")
            w.shot("terms")
            w.click("terms-accept")
            self.install_from_the_boot_screen(w)
            # The new version is offered nothing and goes on to the files and the sign-in; the
            # terms accepted before the update stay accepted.
            w.wait_until("terms, boot or sign-in",
                         lambda: w.find("terms-screen") or w.find("boot-screen") or w.find("login-screen"), 60)
            self.assertFalse(w.find("terms-screen"))
            w.wait_for("login-screen", 120)
            w.shot("restarted")
            sign_in(w)
            self.shows_the_new_version_and_ends(w)
        finally:
            w.close()

    def test_a_package_that_does_not_match_its_signature_is_not_installed(self):
        w = self.world("self-update-tampered", "--tamper-update")
        try:
            w.wait_for("terms-screen")
            w.click("terms-accept")
            pid, _ = self.held_download(w)
            w.control("release-update")
            w.wait_for("boot-retry", 60)
            self.assertEqual(w.text("boot-label").upper(), "SOMETHING WENT WRONG")
            self.assertIn("THE UPDATE PACKAGE DOES NOT MATCH ITS SIGNATURE", w.text("boot-detail").upper())
            w.shot("refused")
            # The file is untouched and the same program still runs: its session still answers.
            self.assertEqual(digest(w.launcher), self.first)
            self.assertEqual(os.listdir(w.path("bin")), ["vdh-launcher"])
            self.assertEqual(w.launcher_pid(), pid)
            self.assertEqual(w.driver.execute_script("return 1"), 1)
        finally:
            w.close()

    def test_an_update_out_while_signed_in_is_installed_after_the_banners_restart(self):
        w = self.world("self-update-from-banner", "--offer-update-later")
        try:
            through_boot(w)
            sign_in(w)
            w.shot("home")
            w.control("offer-update")
            # Play checks for updates first and stops at the banner.
            w.click("mode-ranked")
            w.click("play-button")
            w.wait_for("banner")
            self.assertEqual(w.text("banner-title").upper(), "UPDATE AVAILABLE")
            self.assertEqual(w.text("banner-body"), f"Launcher V{NEXT_VERSION} is out. Restart the launcher to install it.")
            self.assertFalse(w.service_state()["status"].get("queue"))
            w.shot("banner")
            try:
                w.click("banner-action")
            except WebDriverException:
                pass  # the restart may come before the click's answer
            # The restart runs the same version, whose start installs the update.
            w.attach()
            self.assertEqual(w.driver.capabilities["browserVersion"], self.running)
            self.install_from_the_boot_screen(w)
            # Still signed in: straight to home.
            self.shows_the_new_version_and_ends(w)
        finally:
            w.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
