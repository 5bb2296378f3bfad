#!/usr/bin/python3
"""Settings in the real launcher: memory and resolution reach the next game's command line,
the Discord switch sends and clears the activity at the Discord stand-in, and signing out
returns to the sign-in screen and removes the stored token."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import queue_and_play, sign_in, through_boot  # noqa: E402
from world import World  # noqa: E402


def activities(w):
    """The activity of every SET_ACTIVITY frame, in order (None for a cleared one)."""
    out = []
    for f in w.discord_frames():
        body = f["body"] or {}
        if body.get("cmd") == "SET_ACTIVITY":
            out.append((body.get("args") or {}).get("activity"))
    return out


class Settings(unittest.TestCase):
    def test_memory_resolution_discord_and_sign_out(self):
        w = World("settings", ["--vote-ms", "30000", "--game-ms", "600000"])
        try:
            w.set_prefs({"closeOnLaunch": False})
            through_boot(w)
            sign_in(w)
            w.wait_until("the activity at Discord", lambda: any(a for a in activities(w)), 60)

            w.click("nav-settings")
            w.wait_for("settings")
            w.click("ram-5")
            res = w.wait_until("a resolution chip", lambda: [e for e in w.driver.find_elements(
                "css selector", '[data-test^="res-"]') if e.is_displayed()])[-1]
            width, height = re.search(r"(\d+)\s*[x×]\s*(\d+)", res.text.replace("\n", " ")).groups()
            res.click()
            w.shot("settings")

            # Presence off clears the activity, on sends it again.
            before = len(activities(w))
            w.click("switch-presence")
            w.wait_until("a cleared activity", lambda: None in activities(w)[before:], 30)
            w.shot("presence-off")
            w.click("switch-presence")
            w.wait_until("the activity again", lambda: any(a for a in activities(w)[before + 1:]), 30)

            w.click("nav-play")
            queue_and_play(w)
            cmdline = w.wait_until("the game stand-in", w.game_cmdline, 60)
            self.assertIn("-Xmx5G", cmdline)
            self.assertEqual(cmdline[cmdline.index("--width") + 1], width)
            self.assertEqual(cmdline[cmdline.index("--height") + 1], height)
            w.control("end-match")
            w.wait_for("post", 60)
            w.click("post-continue")

            self.assertEqual(len(w.stored_tokens()), 1)
            w.click("nav-settings")
            w.click("sign-out")
            w.wait_for("login-screen")
            w.shot("signed-out")
            self.assertEqual(w.stored_tokens(), [])
            self.assertTrue(any(r["method"] == "DELETE" and r["target"] == "/api/launcher/session"
                                for r in w.requests()))
        finally:
            w.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
