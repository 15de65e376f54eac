#!/usr/bin/env python3
"""Cost of a build per 1,000 lines of C++, by target, from Ninja's log of a build folder.

    tools/build_cost/build_cost.py build/test [--top N] [--steps N]

Meant for a cold build (empty or disabled compiler cache): a cache hit costs nothing and would flatter the figure.
Ninja's log gives each step's wall time; a build configured with -DVELTRA_JOB_STATS=ON also writes job-stats.log,
whose CPU time (user + system) and peak memory are used instead where present: CPU time barely moves with the load
of the machine, wall time does. Lines are those of the sources each target compiles (a unity batch counts the
sources it includes, generated ones too); the total line count takes every C++ file of the checkout as well.
"""

import argparse
import collections
import json
import os
import re
import sys

CPP_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh")
RULE = re.compile(r"^(?P<lang>C|CXX)_(?P<kind>COMPILER|STATIC_LIBRARY_LINKER|SHARED_LIBRARY_LINKER|"
                  r"MODULE_LIBRARY_LINKER|EXECUTABLE_LINKER)__(?P<target>.+?)(?:_unscanned)?_[A-Za-z]+$")
UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_ninja_log(path):
    """Output -> wall seconds of its last run. Every build appends to the log; the newest line of an output wins.
    A step with several outputs has one line per output, all with the same times and command: it counts once."""
    steps = {}
    seen = set()
    with open(path, encoding="utf-8") as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            raise ValueError(f"{path}: not a Ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            step = (start, end, fields[4])
            if step in seen:
                continue
            seen.add(step)
            steps[output] = (end - start) / 1000.0
    return steps


def read_job_stats(path):
    """Output -> (cpu seconds, peak KiB) from the VELTRA_JOB_STATS launcher's log."""
    stats = {}
    if not os.path.exists(path):
        return stats
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            fields = line.split()
            # GNU time writes "Command exited with non-zero status N" before the figures of a failed job.
            if len(fields) < 5 or not re.fullmatch(r"[0-9.]+", fields[0]):
                continue
            try:
                user, system, peak = float(fields[1]), float(fields[2]), int(fields[3])
            except ValueError:
                continue
            stats[fields[4]] = (user + system, peak)
    return stats


def read_rules(build_dir):
    """Output -> (target, "compile" or "link") for every compile and link step of build.ninja."""
    steps = {}
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8") as ninja:
        for line in ninja:
            if not line.startswith("build "):
                continue
            head = line[len("build "):].split(":", 1)
            if len(head) < 2:
                continue
            rule = head[1].split()
            if not rule:
                continue
            match = RULE.match(rule[0])
            if not match:
                continue
            outputs = head[0].split("|")[0].split()
            step = "compile" if match.group("kind") == "COMPILER" else "link"
            for output in outputs:
                steps[output.replace("$ ", " ")] = (match.group("target"), step)
    return steps


def count_lines(path, cache):
    if path not in cache:
        try:
            with open(path, "rb") as source:
                cache[path] = source.read().count(b"\n")
        except OSError:
            cache[path] = 0
    return cache[path]


def compiled_sources(build_dir):
    """Object output -> the source files it compiles (a unity batch's included sources)."""
    sources = {}
    commands = os.path.join(build_dir, "compile_commands.json")
    if not os.path.exists(commands):
        return sources
    with open(commands, encoding="utf-8") as file:
        entries = json.load(file)
    for entry in entries:
        output = entry.get("output")
        if output is None:
            match = re.search(r"(?:^|\s)-o\s+(\S+)", entry.get("command", ""))
            output = match.group(1) if match else None
        if output is None:
            continue
        source = os.path.join(entry["directory"], entry["file"])
        files = [source]
        if "/Unity/" in source:
            files = []
            with open(source, encoding="utf-8", errors="replace") as unity:
                for line in unity:
                    match = UNITY_INCLUDE.match(line)
                    if match:
                        files.append(match.group(1))
        sources[output] = files
    return sources


def checkout_lines(source_dir, build_dir, cache):
    total = 0
    skip = os.path.realpath(build_dir)
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"
                   and os.path.realpath(os.path.join(root, d)) != skip]
        for name in files:
            if name.endswith(CPP_SUFFIXES):
                total += count_lines(os.path.join(root, name), cache)
    return total


def kind_of(target):
    if target.endswith("_tests"):
        return "test"
    if target.startswith("veltra_"):
        return "library"
    return "other"


def report(build_dir, source_dir, top, top_steps, out):
    log = os.path.join(build_dir, ".ninja_log")
    wall = read_ninja_log(log)
    stats = read_job_stats(os.path.join(build_dir, "job-stats.log"))
    rules = read_rules(build_dir)
    sources = compiled_sources(build_dir)
    cache = {}

    per_target = collections.defaultdict(lambda: {"compile": 0.0, "link": 0.0, "lines": 0, "peak": 0, "steps": 0})
    by_step = collections.Counter()
    steps = []
    other = 0.0
    measured = 0
    for output, seconds in wall.items():
        cost, peak = seconds, 0
        if output in stats:
            cost, peak = stats[output]
            measured += 1
        if output not in rules:
            other += cost
            continue
        target, step = rules[output]
        row = per_target[target]
        row[step] += cost
        row["steps"] += 1
        row["peak"] = max(row["peak"], peak)
        if step == "compile":
            row["lines"] += sum(count_lines(f, cache) for f in sources.get(output, []))
        by_step[(kind_of(target), step)] += cost
        steps.append((cost, peak, output))

    total_lines = checkout_lines(source_dir, build_dir, cache)
    total = sum(r["compile"] + r["link"] for r in per_target.values()) + other
    unit = "CPU s" if measured else "step s"
    print(f"{build_dir}: {len(wall)} steps, {measured} with CPU time and peak memory "
          f"({'job-stats.log' if measured else 'wall time of each step from .ninja_log'})", file=out)
    print(f"total {total:.0f} {unit}, {total_lines} lines of C++ in the checkout: "
          f"{1000 * total / max(total_lines, 1):.2f} {unit} per 1,000 lines", file=out)
    for (kind, step), cost in sorted(by_step.items(), key=lambda kv: -kv[1]):
        print(f"  {step:7} {kind:8} {cost:8.0f} {unit} {100 * cost / max(total, 1e-9):5.1f}%", file=out)
    print(f"  other   steps    {other:8.0f} {unit} {100 * other / max(total, 1e-9):5.1f}%", file=out)
    print(file=out)
    print(f"{'target':44} {'compile':>8} {'link':>7} {'lines':>7} {'per 1k':>7} {'peak MiB':>9}", file=out)
    rows = sorted(per_target.items(), key=lambda kv: -(kv[1]["compile"] + kv[1]["link"]))
    for target, row in rows[:top]:
        per_k = 1000 * row["compile"] / row["lines"] if row["lines"] else 0.0
        print(f"{target:44} {row['compile']:8.0f} {row['link']:7.0f} {row['lines']:7d} {per_k:7.2f} "
              f"{row['peak'] // 1024:9d}", file=out)
    if top_steps:
        print(file=out)
        print(f"heaviest steps ({unit}, peak MiB):", file=out)
        for cost, peak, output in sorted(steps, reverse=True)[:top_steps]:
            print(f"  {cost:7.1f} {peak // 1024:6d}  {output}", file=out)
    if stats:
        compiles = [stats[o][1] for o, (_, s) in rules.items() if s == "compile" and o in stats]
        links = [stats[o][1] for o, (_, s) in rules.items() if s == "link" and o in stats]
        if compiles:
            print(f"\npeak of one compile job: {max(compiles) // 1024} MiB", file=out)
        if links:
            print(f"peak of one link job: {max(links) // 1024} MiB", file=out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--source-dir", default=None, help="the checkout (default: CMAKE_HOME_DIRECTORY)")
    parser.add_argument("--top", type=int, default=40, help="targets to list")
    parser.add_argument("--steps", type=int, default=15, help="heaviest steps to list")
    args = parser.parse_args(argv)
    source_dir = args.source_dir
    if source_dir is None:
        with open(os.path.join(args.build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source_dir = line.split("=", 1)[1].strip()
    report(args.build_dir, source_dir or ".", args.top, args.steps, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1:])
