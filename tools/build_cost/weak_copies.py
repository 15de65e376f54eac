#!/usr/bin/env python3
"""Code emitted in more than one object of a build folder, by family (class or template), from `nm`.

    tools/build_cost/weak_copies.py build/test [--top N] [--family REGEX] [--objects GLOB]

Inline functions and template instances are emitted as weak symbols in every object that uses them; the linker
keeps one copy and drops the rest, but each copy was optimised and generated. For every weak (W) function in a
.text section the copies beyond the first are summed (mean size x (copies - 1)) and grouped by the class or
template they belong to (template arguments dropped; standard-library families over our types are kept apart
with "<ours>"), and by a coarse area. --family lists the instances (template arguments kept) of the families
that match REGEX, to see which types dominate one family.
"""

import argparse
import collections
import concurrent.futures
import fnmatch
import os
import re
import subprocess
import sys

OURS = "veltra::"
OPERATORS = ["<<=", ">>=", "<=>", "<<", ">>", "<=", ">=", "->*", "->", "<", ">", "()", "[]", ","]
OPERATOR = re.compile("operator(" + "|".join(re.escape(o) for o in OPERATORS) + ")")
MASKED = re.compile(r"operator@(\d+)")
CLONE = re.compile(r"( \[clone [^\]]*\])+$")
QUALIFIERS = re.compile(r"(\s*(const|volatile|&&|&|noexcept))+$")


def weak_text_symbols(obj):
    """(mangled name, size) of every weak function defined in a .text section of one object."""
    out = subprocess.run(["nm", "--format=sysv", "-S", "--defined-only", obj],
                         capture_output=True, text=True, check=False).stdout
    return parse_sysv(out)


def parse_sysv(text):
    symbols = []
    for line in text.splitlines():
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 7 or fields[2] != "W" or not fields[4]:
            continue
        if not fields[6].startswith(".text"):
            continue
        symbols.append((fields[0], int(fields[4], 16)))
    return symbols


def text_total(obj):
    """Bytes of every function (strong or weak) of one object, for the share of the duplicates."""
    out = subprocess.run(["size", "-A", obj], capture_output=True, text=True, check=False).stdout
    total = 0
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[0].startswith(".text") and fields[1].isdigit():
            total += int(fields[1])
    return total


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.split("\n")))


def split_top(text, sep):
    """Splits at `sep` outside <>, (), {} and []."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in "<({[":
            depth += 1
        elif c in ">)}]":
            depth -= 1
        elif depth == 0 and text.startswith(sep, i):
            parts.append(text[start:i])
            i += len(sep)
            start = i
            continue
        i += 1
    parts.append(text[start:])
    return parts


def strip_args(component):
    """`vector<int, ...>` -> `vector`; lambdas and anonymous names are kept whole."""
    if component.startswith("{") or component.startswith("("):
        return component
    out, depth = [], 0
    for c in component:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def qualified_name(demangled):
    """The function's qualified name: no return type, parameters, qualifiers or clone suffix; operators masked."""
    name = CLONE.sub("", demangled)
    name = name.replace("(anonymous namespace)", "{anon}")
    # Operators with brackets in their names would upset the bracket counting: masked until the end.
    name = OPERATOR.sub(lambda m: f"operator@{OPERATORS.index(m.group(1))}", name)
    name = re.sub(r"(operator@\d) <", r"\1<", name)
    name = name.replace("operator ", "operator~")
    name = QUALIFIERS.sub("", name)
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            if name[i] == ")":
                depth += 1
            elif name[i] == "(":
                depth -= 1
                if depth == 0:
                    name = name[:i]
                    break
    # A return type is written before the name, separated by a space outside any brackets.
    words = split_top(name, " ")
    return words[-1]


def family(demangled, keep_args=False):
    """The class (or, for a free function, the function template) a weak function belongs to."""
    parts = split_top(qualified_name(demangled), "::")
    # A lambda or local class belongs to the function it is written in: cut at that function.
    for i, part in enumerate(parts):
        if "(" in part and not part.startswith("{") and not part.startswith("operator"):
            parts = parts[:i + 1]
            parts[-1] = part[:part.index("(")]
            break
    scope, function = parts[:-1], parts[-1]
    is_class = bool(scope) and (
        "<" in scope[-1] or scope[-1][:1].isupper() or scope[-1].startswith("{")
        or strip_args(scope[-1]).startswith("_") or function.lstrip("~") == strip_args(scope[-1]))
    named = parts if not is_class else scope
    if not keep_args:
        named = [strip_args(p) for p in named]
    text = "::".join(named) or demangled
    if not keep_args and not text.startswith(OURS) and OURS in demangled:
        text += "<ours>"
    return MASKED.sub(lambda m: "operator" + OPERATORS[int(m.group(1))], text).replace("operator~", "operator ")


def area(demangled, fam):
    """A coarse grouping for the summary."""
    if fam.startswith("std::_Sp_counted") or fam.startswith("std::__shared_count") \
            or fam.startswith("std::__shared_ptr") or fam.startswith("std::shared_ptr") \
            or fam.startswith("std::_Sp_"):
        return "shared pointers (control blocks, make_shared)"
    if "nlohmann::" in fam:
        return "JSON"
    if fam.startswith("std::_Function") or fam.startswith("std::function"):
        return "std::function"
    if fam.startswith("veltra::platform::async"):
        return "our async runtime"
    if fam.startswith("veltra::platform::sql"):
        return "our SQL layer"
    if fam.startswith(OURS):
        parts = split_top(qualified_name(demangled), "::")
        name = parts[-1]
        scope = strip_args(parts[-2]) if len(parts) > 1 else ""
        if name.lstrip("~") == scope or name == "operator=":
            return "our constructors, destructors, assignments"
        return "our other inline code"
    if fam.startswith("testing::"):
        return "GoogleTest"
    if fam.startswith(("Glib::", "Gtk::", "Gdk::", "sigc::", "Cairo::", "Pango::", "Gio::")):
        return "gtkmm and sigc++"
    if fam.startswith("std::"):
        return "standard library over our types" if fam.endswith("<ours>") else "standard library"
    return "other"


def collect(build_dir, pattern, jobs):
    objects = []
    for root, _, files in os.walk(build_dir):
        for name in files:
            if name.endswith(".o"):
                path = os.path.join(root, name)
                if fnmatch.fnmatch(os.path.relpath(path, build_dir), pattern):
                    objects.append(path)
    copies = collections.defaultdict(lambda: [[], 0])  # mangled -> [objects holding it, bytes]
    total = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = pool.map(lambda o: (weak_text_symbols(o), text_total(o)), objects)
        for index, (symbols, size) in enumerate(results):
            total += size
            seen = set()
            for mangled, nbytes in symbols:
                if mangled in seen:
                    continue
                seen.add(mangled)
                entry = copies[mangled]
                entry[0].append(index)
                entry[1] += nbytes
    return objects, copies, total


def tally(copies, names, keep_args_re=None):
    """family -> [duplicated bytes, objects that hold one of its symbols, symbols]; area -> duplicated bytes; instances."""
    families = collections.defaultdict(lambda: [0.0, set(), 0])
    areas = collections.Counter()
    instances = collections.defaultdict(lambda: [0.0, 0])
    for mangled, (holders, nbytes) in copies.items():
        count = len(holders)
        if count < 2:
            continue
        extra = nbytes * (count - 1) / count
        demangled = names.get(mangled, mangled)
        fam = family(demangled)
        row = families[fam]
        row[0] += extra
        row[1].update(holders)
        row[2] += 1
        areas[area(demangled, fam)] += extra
        if keep_args_re and keep_args_re.search(fam):
            inst = instances[family(demangled, keep_args=True)]
            inst[0] += extra
            inst[1] = max(inst[1], count)
    return families, areas, instances


def report(build_dir, pattern, top, family_re, jobs, out):
    objects, copies, total = collect(build_dir, pattern, jobs)
    names = demangle([m for m, (holders, _) in copies.items() if len(holders) > 1])
    families, areas, instances = tally(copies, names, re.compile(family_re) if family_re else None)
    dup = sum(areas.values())
    mb = 1e6
    print(f"{build_dir}: {len(objects)} objects, {total / mb:.1f} MB of code, "
          f"{dup / mb:.1f} MB of it emitted again in another object ({100 * dup / max(total, 1):.1f}%)", file=out)
    print(file=out)
    for name, nbytes in areas.most_common():
        print(f"  {nbytes / mb:7.1f} MB  {name}", file=out)
    print(file=out)
    print(f"{'MB':>7} {'objs':>5} {'syms':>6}  family (copies beyond the first; objs: objects holding any of them)",
          file=out)
    for fam, (nbytes, counts, nsyms) in sorted(families.items(), key=lambda kv: -kv[1][0])[:top]:
        print(f"{nbytes / mb:7.2f} {len(counts):5d} {nsyms:6d}  {fam}", file=out)
    if family_re:
        print(file=out)
        print(f"instances of /{family_re}/:", file=out)
        for inst, (nbytes, count) in sorted(instances.items(), key=lambda kv: -kv[1][0])[:top]:
            print(f"{nbytes / mb:7.2f} {count:5d}  {inst[:200]}", file=out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--top", type=int, default=30, help="families to list")
    parser.add_argument("--family", default=None, help="list the instances of the families matching this regex")
    parser.add_argument("--objects", default="*", help="only objects whose path in the build folder matches")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args(argv)
    report(args.build_dir, args.objects, args.top, args.family, args.jobs, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1:])
