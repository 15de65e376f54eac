#!/usr/bin/env python3
"""Checks of the build cost report over a small build folder written here."""

import io
import os
import tempfile
import unittest

import build_cost

NINJA = """\
rule CXX_COMPILER__veltra_core_unscanned_Debug
rule CXX_STATIC_LIBRARY_LINKER__veltra_core_Debug
rule CXX_EXECUTABLE_LINKER__veltra_core_tests_Debug
rule CXX_COMPILER__veltra_core_tests_unscanned_Debug
build core/CMakeFiles/veltra_core.dir/Unity/unity_0_cxx.cxx.o: CXX_COMPILER__veltra_core_unscanned_Debug u0.cxx || x
build core/CMakeFiles/veltra_core.dir/src/one.cpp.o: CXX_COMPILER__veltra_core_unscanned_Debug one.cpp
build archive/libveltra_core.a: CXX_STATIC_LIBRARY_LINKER__veltra_core_Debug a.o b.o
build core/CMakeFiles/veltra_core_tests.dir/t.cpp.o: CXX_COMPILER__veltra_core_tests_unscanned_Debug t.cpp
build tests/veltra_core_tests: CXX_EXECUTABLE_LINKER__veltra_core_tests_Debug t.o | archive/libveltra_core.a
build gen/a.cpp gen/a.h: CUSTOM_COMMAND schema.json
"""


class BuildCostTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.build = os.path.join(root, "build")
        os.makedirs(self.build)
        self.src = os.path.join(root, "src")
        os.makedirs(self.src)
        self.write(self.src, "a.cpp", "x\n" * 30)
        self.write(self.src, "b.cpp", "x\n" * 70)
        self.write(self.src, "one.cpp", "x\n" * 100)
        self.write(self.src, "t.cpp", "x\n" * 50)
        self.write(self.src, "h.h", "x\n" * 750)
        unity = self.write(self.build, "Unity/unity_0_cxx.cxx",
                           f'/* generated */\n#include "{self.src}/a.cpp"\n\n#include "{self.src}/b.cpp"\n')
        self.write(self.build, "build.ninja", NINJA)
        cmd = "/usr/bin/c++ -O0 -o {} -c {}"
        entries = [
            (unity, "core/CMakeFiles/veltra_core.dir/Unity/unity_0_cxx.cxx.o"),
            (os.path.join(self.src, "one.cpp"), "core/CMakeFiles/veltra_core.dir/src/one.cpp.o"),
            (os.path.join(self.src, "t.cpp"), "core/CMakeFiles/veltra_core_tests.dir/t.cpp.o"),
        ]
        import json
        self.write(self.build, "compile_commands.json", json.dumps(
            [{"directory": self.build, "command": cmd.format(o, f), "file": f} for f, o in entries]))

    def tearDown(self):
        self.dir.cleanup()

    def write(self, base, name, text):
        path = os.path.join(base, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def log(self, lines):
        self.write(self.build, ".ninja_log", "# ninja log v5\n" + "".join(f"{l}\n" for l in lines))

    def test_log_steps(self):
        cases = [
            # (log lines, output, expected seconds, outputs counted)
            (["0\t2000\t1\ta.o\th1"], "a.o", 2.0, 1),
            # a rebuild appends: the newest line wins
            (["0\t2000\t1\ta.o\th1", "0\t500\t2\ta.o\th2"], "a.o", 0.5, 1),
            # one step with two outputs is one step
            (["0\t3000\t1\tgen/a.cpp\th3", "0\t3000\t1\tgen/a.h\th3"], "gen/a.cpp", 3.0, 1),
            # a short line (a log being written) is skipped
            (["0\t1000\t1\ta.o\th1", "5\t9"], "a.o", 1.0, 1),
        ]
        for lines, output, seconds, count in cases:
            with self.subTest(lines=lines):
                self.log(lines)
                steps = build_cost.read_ninja_log(os.path.join(self.build, ".ninja_log"))
                self.assertEqual(steps[output], seconds)
                self.assertEqual(len(steps), count)

    def test_job_stats_take_cpu_time_and_skip_failure_notes(self):
        self.write(self.build, "job-stats.log",
                   "9.5 4.0 1.0 2048 a.o\nCommand exited with non-zero status 1\n3.0 2.5 0.5 1024 b.o\n")
        stats = build_cost.read_job_stats(os.path.join(self.build, "job-stats.log"))
        self.assertEqual(stats, {"a.o": (5.0, 2048), "b.o": (3.0, 1024)})

    def test_rules_map_outputs_to_targets_and_kinds(self):
        rules = build_cost.read_rules(self.build)
        self.assertEqual(rules["archive/libveltra_core.a"], ("veltra_core", "link"))
        self.assertEqual(rules["tests/veltra_core_tests"], ("veltra_core_tests", "link"))
        self.assertEqual(rules["core/CMakeFiles/veltra_core_tests.dir/t.cpp.o"], ("veltra_core_tests", "compile"))
        self.assertNotIn("gen/a.cpp", rules)

    def test_report_counts_unity_sources_and_prefers_cpu_time(self):
        self.log(["0\t10000\t1\tcore/CMakeFiles/veltra_core.dir/Unity/unity_0_cxx.cxx.o\th1",
                  "0\t4000\t1\tcore/CMakeFiles/veltra_core.dir/src/one.cpp.o\th2",
                  "0\t2000\t1\tcore/CMakeFiles/veltra_core_tests.dir/t.cpp.o\th3",
                  "0\t1000\t1\ttests/veltra_core_tests\th4"])
        # the unity batch waited for a slot: its CPU time is a fifth of its wall time
        self.write(self.build, "job-stats.log",
                   "10.0 1.5 0.5 4096 core/CMakeFiles/veltra_core.dir/Unity/unity_0_cxx.cxx.o\n")
        out = io.StringIO()
        build_cost.report(self.build, self.src, 10, 0, out)
        text = out.getvalue()
        # 2 + 4 + 2 + 1 seconds over 1,000 lines of the checkout
        self.assertIn("total 9 CPU s, 1000 lines of C++ in the checkout: 9.00 CPU s per 1,000 lines", text)
        rows = {line.split()[0]: line.split()[1:] for line in text.splitlines() if line.startswith("veltra_")}
        # core: 2 s over a.cpp + b.cpp (100 lines) and 4 s over one.cpp (100 lines)
        self.assertEqual(rows["veltra_core"][:3], ["6", "0", "200"])
        self.assertEqual(rows["veltra_core"][3], "30.00")
        self.assertEqual(rows["veltra_core_tests"][:3], ["2", "1", "50"])
        self.assertIn("peak of one compile job: 4 MiB", text)


if __name__ == "__main__":
    unittest.main()
