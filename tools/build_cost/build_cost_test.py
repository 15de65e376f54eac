#!/usr/bin/env python3
"""Checks of the build cost report over a small build folder written here."""

import io
import os
import tempfile
import unittest

import build_cost
import weak_copies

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


JSON = ("nlohmann::json_abi_v3_11_2::basic_json<std::map, std::vector, std::__cxx11::basic_string<char, "
        "std::char_traits<char>, std::allocator<char> >, bool, long, unsigned long, double, std::allocator, "
        "nlohmann::json_abi_v3_11_2::adl_serializer, std::vector<unsigned char, std::allocator<unsigned char> > >")


class WeakCopiesTest(unittest.TestCase):
    def test_families(self):
        cases = [
            # (demangled symbol, family)
            ("std::_Sp_counted_ptr_inplace<veltra::core::Row, std::allocator<void>, (__gnu_cxx::_Lock_policy)2>"
             "::_M_dispose()", "std::_Sp_counted_ptr_inplace<ours>"),
            ("std::vector<int, std::allocator<int> >::_M_realloc_insert<int const&>(__gnu_cxx::__normal_iterator"
             "<int*, std::vector<int, std::allocator<int> > >, int const&)", "std::vector"),
            ("veltra::core::Row::~Row()", "veltra::core::Row"),
            ("veltra::core::Row& veltra::core::Row::operator=(veltra::core::Row&&)", "veltra::core::Row"),
            # a free function template is its own family, its return type dropped
            (f"unsigned long veltra::platform::json::valueNesting<{JSON} >({JSON} const&, unsigned long)",
             "veltra::platform::json::valueNesting"),
            ("veltra::platform::async::Future<int>::operator co_await() &&", "veltra::platform::async::Future"),
            ("veltra::platform::async::Future<void> veltra::platform::async::detail::thenImpl<void, "
             "veltra::core::A::go()::{lambda()#1}>(veltra::platform::async::Future<void>, "
             "veltra::core::A::go()::{lambda()#1}) [clone .actor]", "veltra::platform::async::detail::thenImpl"),
            # a lambda belongs to the class of the function it is written in
            ("veltra::core::A::go(int)::{lambda(std::string const&)#1}::operator()(std::string const&) const",
             "veltra::core::A"),
            ("bool std::operator< <char>(std::string const&, std::string const&)", "std::operator<"),
            ("(anonymous namespace)::Helper::run() [clone .cold]", "{anon}::Helper"),
            ("veltra::core::Id::operator long() const", "veltra::core::Id"),
            ("testing::internal::MatcherBase<int>::~MatcherBase()", "testing::internal::MatcherBase"),
        ]
        for demangled, expected in cases:
            with self.subTest(demangled=demangled):
                self.assertEqual(weak_copies.family(demangled), expected)

    def test_only_weak_functions_in_text_are_read(self):
        sysv = "\n".join([
            "Name   |Value|Class|Type|Size|Line|Section",
            "_ZN1a1fEv|0|   W  |FUNC|0000000000000010|     |.text._ZN1a1fEv",
            "_ZN1a1gEv|0|   T  |FUNC|0000000000000020|     |.text",
            "_ZTV1a|0|   V  |OBJECT|0000000000000030|     |.data.rel.ro._ZTV1a",
            "_ZN1a1hEv|0|   W  |FUNC|00000000000000ff|     |.text.unlikely._ZN1a1hEv",
            "_ZN1a1iEv|0|   W  |NOTYPE|                |     |.text._ZN1a1iEv",
        ])
        self.assertEqual(weak_copies.parse_sysv(sysv), [("_ZN1a1fEv", 16), ("_ZN1a1hEv", 255)])

    def test_copies_beyond_the_first_are_summed_by_family_and_area(self):
        names = {"r1": "veltra::core::Row::Row()", "r2": "veltra::core::Row::size() const",
                 "s": "std::__shared_count<(__gnu_cxx::_Lock_policy)2>::~__shared_count()",
                 "once": "veltra::core::Other::Other()"}
        copies = {"r1": [[0, 1, 2], 300], "r2": [[2, 3], 100], "s": [[0, 1, 2, 3], 40],
                  "once": [[4], 1000]}
        families, areas, _ = weak_copies.tally(copies, names)
        # 300 bytes in 3 objects: 200 more than one copy; 100 in 2: 50
        self.assertEqual(families["veltra::core::Row"][0], 250)
        self.assertEqual(families["veltra::core::Row"][1], {0, 1, 2, 3})
        self.assertEqual(families["std::__shared_count"][0], 30)
        self.assertNotIn("veltra::core::Other", families)
        self.assertEqual(areas["our constructors, destructors, assignments"], 200)
        self.assertEqual(areas["our other inline code"], 50)
        self.assertEqual(areas["shared pointers (control blocks, make_shared)"], 30)


if __name__ == "__main__":
    unittest.main()
