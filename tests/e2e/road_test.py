#!/usr/bin/python3
"""The whole road in the real launcher: terms, the boot installation from the mirror, sign-in,
home, queue, offer, vote, the game stand-in playing the match, and the result."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from world import World  # noqa: E402


def sign_in(w):
    """From the sign-in screen to home: the stand-in authorize page sends the sign-in window
    straight on to the desktop redirect."""
    w.wait_for("login-screen")
    w.shot("sign-in")
    w.click("login-sign-in")
    w.wait_until("home or continue", lambda: w.find("home") or w.find("login-continue"), 60)
    if w.find("login-continue"):
        w.shot("signed-in")
        w.click("login-continue")
    w.wait_for("home")


def loaded_heads(w):
    """The addresses of the player heads on the screen once there are some and every one has
    loaded, else None."""
    heads = w.driver.execute_script("""
        return [...document.querySelectorAll('img')]
            .filter(i => i.src.includes('/avatar/') && i.getClientRects().length > 0)
            .map(i => [i.src, i.complete && i.naturalWidth > 0]);""")
    return [src for src, _ in heads] if heads and all(ok for _, ok in heads) else None


def through_boot(w):
    """Terms, then the boot screen until the sign-in screen; every progress text the boot
    screen showed on the way."""
    w.wait_for("terms-screen")
    w.shot("terms")
    # Recorded by the page itself, so no text is missed between two looks from here.
    w.driver.execute_script("""
        window.__bootTexts = [];
        const note = () => document.querySelectorAll('[data-test=boot-detail], [data-test=boot-label]')
            .forEach(e => { if (e.textContent && !window.__bootTexts.includes(e.textContent)) window.__bootTexts.push(e.textContent); });
        new MutationObserver(note).observe(document.body, {subtree: true, childList: true, characterData: true});""")
    w.click("terms-accept")
    w.wait_for("boot-screen")
    w.shot("boot")
    w.wait_for("login-screen", 120)
    return w.driver.execute_script("return window.__bootTexts")


def queue_and_play(w, mode="ranked"):
    """From home through queue, offer and vote to the starting overlay; the match's port."""
    w.click(f"mode-{mode}")
    # the offer waits until the queue card's blink has been watched
    w.control("set", {"offerAfterMs": 600000})
    w.click("play-button")
    w.wait_for("queue-box")
    w.shot("queued")
    check_blink_is_held(w)
    w.control("set", {"offerAfterMs": 0})
    w.wait_for("found")
    w.shot("offer")
    w.click("accept")
    w.wait_for("vote")
    w.shot("vote")
    w.wait_until("a map to vote for", lambda: [e for e in w.driver.find_elements(
        "css selector", '[data-test^="vote-map-"]') if e.is_displayed()])[-1].click()
    w.wait_until("the vote counted", lambda: w.service_state()["status"]["offer"].get("myVote", {}).get("map"))
    w.shot("voted")
    w.control("end-vote")
    w.wait_for("starting")
    w.shot("starting")
    running = w.driver.execute_script(
        "return document.getAnimations().filter(a => a.playState === 'running' && a.effect.target.closest('.app'))"
        ".map(a => a.animationName)")
    assert running == [], f"animations under the starting overlay: {running}"
    return w.service_state()["gamePort"]


def check_blink_is_held(w):
    """The queue card's blink and the status dot's pulse are paused by the page and still move:
    the blink through both of its states, the pulse through many steps between its ends."""
    seen = w.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const dots = [document.querySelector('.side-queue-dot'), document.querySelector('.home-chip-dot')];
        const states = dots.map(() => new Set());
        const t0 = performance.now();
        const sample = () => {
          dots.forEach((d, i) => states[i].add(Number(getComputedStyle(d).opacity)));
          if (performance.now() - t0 < 1700) setTimeout(sample, 40);
          else done(dots.map((d, i) => ({states: [...states[i]].sort(), play: d.getAnimations().map(a => a.playState)})));
        };
        sample();""")
    blink, pulse = seen
    assert blink == {"states": [0.25, 1], "play": ["paused"]}, blink
    assert pulse["play"] == ["paused"] and len(pulse["states"]) > 5, pulse
    assert 0.5 <= min(pulse["states"]) and max(pulse["states"]) <= 1, pulse


class Road(unittest.TestCase):
    def test_the_road_from_terms_to_the_result(self):
        # The test ends the vote and the match itself, so that no step races a timer.
        w = World("road", ["--download-delay-ms", "40", "--vote-ms", "30000", "--game-ms", "600000"])
        try:
            # The window stays up while the game runs, so that every step can be seen.
            w.set_prefs({"closeOnLaunch": False})
            seen = through_boot(w)
            self.assertTrue(any("FILES" in t.upper() or "%" in t for t in seen), seen)
            sign_in(w)
            # The heads come from the avatar address the launcher was pointed at, and load
            # (its certificate is the stand-ins' own).
            heads = w.wait_until("the heads loaded", lambda: loaded_heads(w), 60)
            for src in heads:
                self.assertTrue(src.startswith(w.endpoints["avatar_service"] + "/avatar/"), src)
            self.assertTrue(any(r["target"].startswith("/avatar/") and r["status"] == 200 for r in w.requests()))
            w.shot("home")

            port = queue_and_play(w)
            cmdline = w.wait_until("the game stand-in", w.game_cmdline, 60)
            server = cmdline[cmdline.index("--quickPlayMultiplayer") + 1]
            self.assertEqual(server, f"127.0.0.1:{port}")
            w.wait_until("the game connected",
                         lambda: w.service_state()["status"].get("match", {}).get("connected"), 60)
            w.wait_for("ingame", 30)
            w.shot("in-game")
            w.control("end-match")

            w.wait_for("post", 60)
            w.shot("result")
            self.assertIn("VICTORY", w.text("post-title").upper())
            w.click("post-continue")
            w.wait_gone("post")
            w.wait_for("home")
            # The result shows once: later polls do not bring it back.
            time.sleep(5)
            self.assertFalse(any(e.is_displayed() for e in w.find("post")))
            w.shot("home-after")
        finally:
            w.close()

    def test_a_crash_during_the_match_and_rejoin(self):
        w = World("crash", ["--vote-ms", "30000", "--game-ms", "600000"])
        try:
            w.set_prefs({"closeOnLaunch": False})
            through_boot(w)
            sign_in(w)
            queue_and_play(w)
            w.wait_until("the game connected",
                         lambda: w.service_state()["status"].get("match", {}).get("connected"), 60)
            w.wait_for("ingame", 30)
            w.shot("in-game")

            w.control("crash")  # the match server tells the game stand-in to die
            w.wait_for("crash", 30)
            w.shot("crash-dialog")
            self.assertIn("CRASHED", w.text("crash-title").upper() + w.text("crash").upper())
            match = w.service_state()["status"]["match"]
            self.assertFalse(match["connected"])
            self.assertIn("rejoinDeadline", match)

            w.click("rejoin")
            w.wait_gone("crash")
            state = w.wait_until("the game connected again", lambda: (lambda st: st if st["gameConnects"] == 2 and st[
                "status"].get("match", {}).get("connected") else None)(w.service_state()), 60)
            self.assertEqual(len(set(state["gamePids"])), 2)  # a new game process
            w.wait_for("ingame", 30)
            w.shot("rejoined")
            w.control("end-match")
            w.wait_for("post", 60)
            w.shot("result")
        finally:
            w.close()

    def test_killed_during_the_boot_installation_then_repaired(self):
        w = World("kill-during-boot", ["--download-delay-ms", "1000"])
        try:
            w.wait_for("terms-screen")
            w.click("terms-accept")
            w.wait_until("files downloading", lambda: any(
                r["target"].startswith("/v3/") for r in w.requests()), 60, interval=0.05)
            w.shot("boot-before-kill")
            pid = w.launcher_pid()
            self.assertIsNotNone(pid)
            os.kill(pid, 9)
            w.wait_until("the launcher gone", lambda: w.launcher_pid() is None, 30)
            game = w.game_dir()
            self.assertFalse(os.path.exists(os.path.join(game, "mods", "mirror-mod-0.jar")))

            w.restart_session()
            w.wait_until("terms or boot", lambda: w.find("terms-screen") or w.find("boot-screen"), 60)
            if w.find("terms-screen"):
                w.click("terms-accept")
            w.wait_for("boot-screen")
            w.shot("boot-again")
            w.wait_for("login-screen", 120)
            # The second start completed what the first left missing.
            for part in ("mods/mirror-mod-0.jar", "mods/mirror-mod-1.jar",
                         "versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json"):
                self.assertTrue(os.path.exists(os.path.join(game, part)), part)
            sign_in(w)
            w.shot("home")
        finally:
            w.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
