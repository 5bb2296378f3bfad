#!/usr/bin/python3
"""A lobby in the real launcher: created on the official server, its code shown, a second
member joining through the service stand-in, a map picked, the start and the match."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import sign_in, through_boot  # noqa: E402
from world import World  # noqa: E402


class Lobby(unittest.TestCase):
    def test_create_join_and_start(self):
        w = World("lobby", ["--lobby-countdown-ms", "3000", "--game-ms", "600000"])
        try:
            w.set_prefs({"closeOnLaunch": False})
            through_boot(w)
            sign_in(w)
            w.click("nav-lobbies")
            w.wait_for("lobbies")
            w.shot("lobbies")
            w.click("create-lobby")
            w.wait_for("create-dialog")
            w.shot("create-dialog")
            w.wait_for("create-server").find_element("css selector", "button").click()

            w.wait_for("lobby-room")
            lobby = w.service_state()["lobby"]
            self.assertIsNotNone(lobby)
            code = w.wait_until("the code on screen", lambda: re.search(r"[A-Z0-9]{6}", w.text("room-code")))
            self.assertEqual(code.group(0), lobby["code"])
            w.shot("room")

            w.control("lobby-join", {"name": "Brackwater"})
            w.wait_until("the second member", lambda: len([e for e in w.find("room-member") if e.is_displayed()]) >= 2)
            self.assertIn("Brackwater", w.text("room-players"))
            w.shot("second-member")

            w.click("room-pick-map")
            w.wait_for("map-picker")
            w.wait_until("a map card", lambda: [e for e in w.driver.find_elements(
                "css selector", '[data-test^="pick-"]:not([data-test^="pick-mode-"]):not([data-test="pick-bar"])')
                if e.is_displayed()])[0].click()
            w.shot("map-picked")
            if any(e.is_displayed() for e in w.find("use-map")):
                w.click("use-map")
            w.wait_gone("map-picker")
            w.wait_until("the map at the service", lambda: w.service_state()["lobby"].get("map"))

            w.control("lobby-ready")
            w.click("room-start")
            w.wait_for("room-countdown")
            w.shot("countdown")
            self.assertIn("startAt", w.service_state()["lobby"])
            w.wait_for("starting", 60)
            w.shot("starting")
            match = w.service_state()["status"]["match"]
            self.assertEqual(sorted(p["name"] for p in match["players"]), ["Brackwater", "Hollow_Fen"])
            self.assertFalse(match["ranked"])
        finally:
            w.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
