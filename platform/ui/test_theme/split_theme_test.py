#!/usr/bin/env python3
"""Checks of the stylesheet cutter: where it cuts, and the bundle it describes."""

import os
import re
import tempfile
import unittest

import split_theme


class CutTest(unittest.TestCase):
    def test_cuts_only_between_top_level_rules(self):
        cases = [
            # (stylesheet, least piece size, expected pieces)
            ("a { x: 1; }\nb { y: 2; }\n", 1, ["a { x: 1; }", "\nb { y: 2; }", "\n"]),
            ("a { x: 1; }\nb { y: 2; }\n", 12, ["a { x: 1; }\nb { y: 2; }", "\n"]),
            ("a { x: 1; }", 100, ["a { x: 1; }"]),
            ("/* } ; { */ a { x: 1; } b {}", 1, ["/* } ; { */ a { x: 1; }", " b {}"]),
            ('a { content: "}{;"; } b {}', 1, ['a { content: "}{;"; }', " b {}"]),
            ("a { content: '\\'}'; } b {}", 1, ["a { content: '\\'}'; }", " b {}"]),
            ("@keyframes k { from { x: 0; } to { x: 1; } } b {}", 1,
             ["@keyframes k { from { x: 0; } to { x: 1; } }", " b {}"]),
            ("@define-color c #fff; a { color: @c; }", 1, ["@define-color c #fff;", " a { color: @c; }"]),
            ("a { x: url(\"x;y}.png\"); }/* unterminated", 1, ["a { x: url(\"x;y}.png\"); }", "/* unterminated"]),
            ("", 1, []),
        ]
        for text, limit, expected in cases:
            with self.subTest(text=text, limit=limit):
                self.assertEqual(split_theme.cut(text, limit), expected)


class BundleTest(unittest.TestCase):
    def test_the_index_imports_every_piece_in_order_and_the_bundle_lists_them(self):
        text = "".join(f".r{k} {{ color: #{k:06}; }}\n" for k in range(50))
        with tempfile.TemporaryDirectory() as folder:
            description = split_theme.write_bundle(text, "sheet.css", "/org/example/theme", folder, 100)
            with open(os.path.join(folder, "sheet.css"), encoding="utf-8") as f:
                imported = re.findall(r'^@import url\("([^"]+)"\);$', f.read(), re.M)
            self.assertGreater(len(imported), 5)
            joined = ""
            for name in imported:
                with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
                    joined += f.read()
            self.assertEqual(joined, text)
            with open(description, encoding="utf-8") as f:
                xml = f.read()
            self.assertIn('<gresource prefix="/org/example/theme">', xml)
            self.assertEqual(re.findall(r"<file>([^<]+)</file>", xml), ["sheet.css"] + imported + ["sheet.whole.css"])
            with open(os.path.join(folder, "sheet.whole.css"), encoding="utf-8", newline="") as f:
                self.assertEqual(f.read(), text)


if __name__ == "__main__":
    unittest.main()
