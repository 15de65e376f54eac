#!/usr/bin/env python3
"""Fails when a C++ source of the checkout names a private part of the standard library.

    tools/build_cost/std_internals.py [checkout]

Names such as std::_Vector_base, __gnu_cxx:: or a member _M_insert_rval belong to one library's implementation:
which of them an object file calls changes with the optimisation level, so an explicit instance that names them
links on one preset and not on another. Instantiate the whole public class instead.
"""

import os
import re
import sys

ROOTS = ("platform", "native", "packages", "tools", "bench", "cmake")
SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl")
PRIVATE = re.compile(r"\bstd::_[A-Z_]|\b__gnu_cxx::|::_M_[a-z]")


def findings(checkout):
    for root in ROOTS:
        for folder, dirs, files in os.walk(os.path.join(checkout, root)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        if PRIVATE.search(line):
                            yield f"{os.path.relpath(path, checkout)}:{number}: {line.strip()}"


def main():
    checkout = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = list(findings(checkout))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} line(s) name the standard library's private parts", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
