#!/usr/bin/env python3
"""Cuts the toolkit's built-in stylesheet into small files between its rules and bundles them as a resource bundle
that display tests register over the toolkit's own (platform/ui/src/testing.cpp).

Under AddressSanitizer's strict string checks every strspn() of the toolkit's CSS parser reads to the end of the
file being parsed, so its one 170 kB stylesheet costs well over a second of CPU in every display test program. The
same rules in files of a few kilobytes, imported in order from the same resource folder (so relative URLs still
name the toolkit's own assets), cost a few hundredths. Read in order, the cut files are the original byte for byte.
"""

import argparse
import os
import subprocess
import sys


def cut(text, limit):
    """Splits the stylesheet into pieces of at least `limit` characters (the last may be shorter), each ending
    after a top-level rule or statement: never inside a block, a comment or a string."""
    pieces, start, depth, i, n = [], 0, 0, 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth = max(depth - 1, 0)
        i += 1
        if depth == 0 and c in "};" and i - start >= limit:
            pieces.append(text[start:i])
            start = i
    if start < n:
        pieces.append(text[start:])
    return pieces


def write_bundle(text, name, prefix, folder, limit):
    """Writes the pieces (`<stem>-<number><ext>`), the index that imports them under the original's name, the
    original as `<stem>.whole<ext>` and the bundle's description; answers the description's path."""
    stem, ext = os.path.splitext(name)
    pieces = cut(text, limit)
    if "".join(pieces) != text:
        raise RuntimeError("the cut stylesheet differs from the original")
    os.makedirs(folder, exist_ok=True)
    files = [name]
    index = []
    for k, piece in enumerate(pieces):
        part = f"{stem}-{k:03}{ext}"
        with open(os.path.join(folder, part), "w", encoding="utf-8", newline="") as f:
            f.write(piece)
        files.append(part)
        index.append(f'@import url("{part}");\n')
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
        f.write("".join(index))
    # The whole stylesheet too, in the same folder (so its URLs name the same files), for the test that compares
    # the rules of both.
    whole = f"{stem}.whole{ext}"
    with open(os.path.join(folder, whole), "w", encoding="utf-8", newline="") as f:
        f.write(text)
    files.append(whole)
    description = os.path.join(folder, "theme.gresource.xml")
    with open(description, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gresources>\n')
        f.write(f'  <gresource prefix="{prefix}">\n')
        for file in files:
            f.write(f"    <file>{file}</file>\n")
        f.write("  </gresource>\n</gresources>\n")
    return description


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gresource", required=True, help="the gresource program")
    parser.add_argument("--compiler", required=True, help="the glib-compile-resources program")
    parser.add_argument("--library", required=True, help="the toolkit's library that holds the stylesheet")
    parser.add_argument("--resource", required=True, help="the stylesheet's resource path")
    parser.add_argument("--output", required=True, help="the bundle to write")
    parser.add_argument("--limit", type=int, default=2048, help="the least size of a piece, in characters")
    args = parser.parse_args()

    text = subprocess.run([args.gresource, "extract", args.library, args.resource], check=True,
                          capture_output=True).stdout.decode("utf-8")
    prefix, name = args.resource.rsplit("/", 1)
    folder = os.path.join(os.path.dirname(os.path.abspath(args.output)), "pieces")
    description = write_bundle(text, name, prefix, folder, args.limit)
    subprocess.run([args.compiler, f"--sourcedir={folder}", f"--target={args.output}", description], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
