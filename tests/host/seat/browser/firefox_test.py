"""The friend's page in headless Firefox, against the loopback stand-in server: the
picture pixel for pixel, the sound decoded, real keys and a click sent as the protocol
says. (Headless Firefox has no sound output, so only the decoding is seen.)"""

import struct
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402
import standin  # noqa: E402
from firefox import FIREFOX, Firefox  # noqa: E402
from harness import wait_until  # noqa: E402
from page_test import EGA_COLOURS, VGA_COLOURS, WEB_DIR, fresh_picture, key_messages  # noqa: E402

OUT = harness.out_dir()


class FirefoxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Firefox(1280, 960)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.servers = []

    def tearDown(self):
        self.browser.open("about:blank")
        for s in self.servers:
            s.stop()

    def joined(self, picture):
        s = standin.StandIn(WEB_DIR, picture).start()
        self.servers.append(s)
        b = self.browser
        b.open(s.url())
        wait_until(lambda: b.js("window.seatStats && window.seatStats.state") == "playing", 15, "the first picture")
        box = b.js("document.getElementById('join-button').getBoundingClientRect()")
        b.click_at(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        wait_until(lambda: b.js("document.getElementById('join').hidden"), 5, "the join overlay to go")
        return s

    def test_the_picture_is_the_servers_pixel_for_pixel(self):
        for width, height, colours in [(640, 350, EGA_COLOURS), (320, 200, VGA_COLOURS)]:
            with self.subTest(mode="%dx%d" % (width, height)):
                picture = fresh_picture(width, height, colours)
                picture.pointer = (width // 2, height // 3, True)
                self.joined(picture)
                p = self.browser.js("window.seatDebug.picture()")
                self.assertEqual((p["width"], p["height"]), (width, height))
                self.assertEqual(harness.rgb_of(p["rgba"]), picture.rgb())
                self.browser.screenshot(OUT / ("firefox-%dx%d.png" % (width, height)))

    def test_keys_a_click_and_the_sound(self):
        s = self.joined(fresh_picture(640, 350, EGA_COLOURS))
        b = self.browser
        # (WebDriver key, usage): number-pad 8, a grey arrow as the number pad's, Enter,
        # Esc, a digit, Space.
        for key, usage in [("\ue022", 0x60), ("\ue013", 0x60), ("\ue006", 0x28), ("\ue00c", 0x29), ("7", 0x24),
                           (" ", 0x2C)]:
            with self.subTest(key=repr(key)):
                s.clear()
                b.keys(key)
                wait_until(lambda: len(key_messages(s)) >= 2, 5, "the press and the release")
                self.assertEqual([(d, u) for d, u, _ in key_messages(s)], [(1, usage), (0, usage)])

        s.clear()
        lay = b.js("window.seatDebug.layout()")
        b.click_at((lay["x"] + 300.5 * lay["w"] / 640) / lay["scale"], (lay["y"] + 200.5 * lay["h"] / 350) / lay["scale"])
        wait_until(lambda: s.messages(standin.POINTER_IN), 5, "the click")
        wait_until(lambda: struct.unpack("<hhB", s.messages(standin.POINTER_IN)[-1][1:]) == (300, 200, 0), 5,
                   "the release")
        self.assertIn((300, 200, 1), [struct.unpack("<hhB", m[1:]) for m in s.messages(standin.POINTER_IN)])

        packets = standin.tone_packets(25)
        s.stream_audio(packets)
        wait_until(lambda: b.js("window.seatStats.audioDecoded") >= len(packets), 10, "the packets decoded")
        st = b.js("window.seatStats")
        self.assertEqual(st["audioFrames"], 960 * len(packets))
        self.assertGreater(st["audioPeak"], 0.1)
        self.assertEqual(st["errors"], [])


if __name__ == "__main__":
    if not Path(FIREFOX).exists():
        print("missing: %s (scripts/setup.sh installs it)" % FIREFOX)
        sys.exit(1)
    unittest.main(verbosity=2)
