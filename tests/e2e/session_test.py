"""The real launcher under WebKitWebDriver: a session opens on the embedded page, finds its
#app, takes a screenshot, reaches the sign-in window, and deleting the session ends the
program."""

import json
import os
import struct
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import LauncherSession, free_port  # noqa: E402

LAUNCHER = os.environ["VDH_LAUNCHER"]
ARTEFACTS = os.environ.get("VDH_ARTEFACTS", tempfile.gettempdir())


class Session(unittest.TestCase):
    def test_session_page_screenshot_and_end(self):
        with tempfile.TemporaryDirectory(prefix="vdh-webdriver-") as home:
            endpoints = os.path.join(home, "endpoints.json")
            with open(endpoints, "w") as f:
                # The sign-in window's page: an address where nothing answers.
                sign_in = f"http://127.0.0.1:{free_port()}"
                json.dump({"app_identifier": f"net.vardenholt.test.webdriver.{os.getpid()}",
                           "microsoft_account_base": sign_in}, f)
            app = LauncherSession(LAUNCHER, env={"VDH_ENDPOINTS": endpoints}, data_dir=os.path.join(home, "run"))
            with app:
                caps = app.driver.capabilities
                self.assertEqual(caps["browserName"], "vdh-launcher")
                self.assertEqual(caps["browserVersion"], "0.1.27")
                self.assertTrue(app.driver.current_url.startswith("app://main/"), app.driver.current_url)
                self.assertEqual(app.driver.title, "Vardenholt Launcher")
                self.assertTrue(app.driver.find_element(By.CSS_SELECTOR, "#app").is_displayed())
                self.assertTrue(app.driver.execute_script("return typeof window.__VDH__.invoke") == "function")
                self.assertEqual(len(app.launcher_pids()), 1)
                # The page's own sounds go through the program, not WebKit's media player.
                self.assertFalse(app.driver.execute_script(
                    "return new Audio('/sounds/match-found.wav') instanceof HTMLAudioElement"))

                png = app.screenshot(os.path.join(ARTEFACTS, "webdriver-main.png"))
                with open(png, "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                width, height = struct.unpack(">II", head[16:24])
                self.assertEqual((width, height), (1280, 820))

                # The sign-in window opened by the program is one more window of the session.
                main = app.driver.current_window_handle
                app.driver.execute_script("window.__VDH__.invoke('login').catch(() => {});")
                deadline = time.monotonic() + 20
                while len(app.driver.window_handles) < 2 and time.monotonic() < deadline:
                    time.sleep(0.1)
                handles = app.driver.window_handles
                self.assertEqual(len(handles), 2, "the sign-in window is not reachable")
                app.driver.switch_to.window(next(h for h in handles if h != main))
                self.assertTrue(app.driver.current_url.startswith(sign_in), app.driver.current_url)
                app.driver.switch_to.window(main)

                app.quit()
                self.assertTrue(app.wait_launcher_gone(), "the launcher kept running after the session ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
