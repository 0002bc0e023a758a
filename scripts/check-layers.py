#!/usr/bin/env python3
"""Checks that every #include "..." of the tree runs down the layer table.

The class library (platform/) is built as one library per layer, and each
layer may include only itself and the layers under it; above it come the
runtime component, the design-time units, the package and the host programs.
Inside a layer a unit may include only the units before it in the one list of
units (platform/core/Units.h), so the order that list gives is the order the
sources keep. A few units have a stricter rule of their own (RULES below).

A generic unit (core, streaming, data, controls, designtime) also tests no
system in the preprocessor: what differs per system is a port, one source in
platform/posix and one in platform/win32, picked by the build.

Prints every include that runs against the table, as FILE:LINE: ..., and
exits 1 if there is one, 0 if there is none, 2 on a usage error.
"""

import argparse
import os
import re
import sys

# Folder -> the folders its sources may include (besides their own).
# The platform's layers, lowest first: core, streaming, data (with its two
# engines), controls, designtime; qt is the controls' backend; posix and
# win32 hold one source of each platform-dependent piece and implement
# interfaces of any layer.
PLATFORM = ["core", "streaming", "data", "controls", "designtime"]
LAYERS = {
    "platform/core": [],
    "platform/streaming": ["platform/core"],
    "platform/data": ["platform/core", "platform/streaming"],
    "platform/data/sqlite": ["platform/core", "platform/streaming", "platform/data"],
    "platform/data/postgres": ["platform/core", "platform/streaming", "platform/data"],
    "platform/controls": ["platform/core", "platform/streaming"],
    "platform/designtime": ["platform/core", "platform/streaming", "platform/controls"],
    "platform/qt": ["platform/core", "platform/streaming", "platform/controls"],
    "platform/posix": ["platform/" + p for p in PLATFORM],
    "platform/win32": ["platform/" + p for p in PLATFORM],
    "runtime": ["platform/core", "platform/streaming", "platform/data", "platform/controls"],
    "design": [
        "platform/core", "platform/streaming", "platform/data", "platform/controls",
        "platform/designtime", "runtime"
    ],
    "package": [
        "platform/core", "platform/streaming", "platform/data", "platform/controls",
        "platform/designtime", "runtime", "design"
    ],
    "host": [
        "platform/core", "platform/streaming", "platform/data", "platform/data/sqlite",
        "platform/data/postgres", "platform/controls", "platform/designtime", "runtime",
        "design", "package"
    ],
}
LAYERS["host/designer"] = LAYERS["host"] + ["host", "platform/qt"]

# Units with a rule of their own: file stem -> (folder, the folders it may
# include besides its own, why).
RULES = {
    ("platform/designtime", "Packages"): (
        ["platform/core"],
        "the package format is read by tools that link no control unit"),
    ("platform/data", "DBEngine"): (
        ["platform/core"],
        "the engine interface knows no engine; the engines register with it"),
}
# What the designer shares with the command (korvane_host_common in
# host/CMakeLists.txt): the designer takes the opener's classes from the
# package it loads, so these know the class library only.
for _stem in ["TextTable", "OpenReport", "PackageCommand", "FormClasses", "OpenerEntries"]:
    RULES[("host", _stem)] = (
        ["platform/" + p for p in PLATFORM],
        "the designer shares it and links neither the run-time component nor the design units")

# Sources of a layer that are not units of the list: where they stand in the
# layer's order. "base" comes before every unit and includes no unit; "top"
# comes after every unit (the per-layer registrations); any other value is
# the unit whose place the file shares.
PLACES = {
    "Units": "base",
    "Scopes": "base",
    "SysInit": "SysUtils",
    "DBEngine": "DB",
    "ControlPeers": "Controls",
    "Drag": "Controls",
    "Gestures": "Controls",
    "ControlUnits": "top",
    "DataUnits": "top",
    "StreamingUnits": "top",
    "DesignUnits": "top",
    "PackageLoader": "top",
    "FormDesigner": "top",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A system test in a generic unit: what differs per system has a source in
# platform/posix and one in platform/win32 instead.
SYSTEM_TEST = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__)\b")
GENERIC = ("platform/core", "platform/streaming", "platform/data", "platform/controls",
           "platform/designtime")
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".cxx")


def unit_order(root):
    """The units of platform/core/Units.h, in their order."""
    path = os.path.join(root, "platform/core/Units.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    order = []
    for m in re.finditer(r"#define KORVANE_[A-Z]+_UNITS\(X\)((?:[^\n]*\\\n)*[^\n]*)", text):
        order += re.findall(r"X\((\w+)\)", m.group(1))
    if not order:
        sys.exit(f"check-layers: {path}: no unit list found")
    return order


def place(stem, order):
    """Where a source with this stem stands in its layer's order, or None."""
    if stem in PLACES:
        p = PLACES[stem]
        return -1 if p == "base" else len(order) if p == "top" else order.index(p)
    # FormStreamText belongs to FormStream, StreamingReader to Streaming: the
    # longest unit name the stem starts with.
    best = None
    for i, unit in enumerate(order):
        if stem.startswith(unit) and (best is None or len(unit) > len(order[best])):
            best = i
    return best


def folder_of(path):
    """The layer folder of a repository path, or None for one outside the table."""
    d = os.path.dirname(path)
    while d:
        if d in LAYERS:
            return d
        d = os.path.dirname(d)
    return None


def check(root):
    order = unit_order(root)
    faults = []
    for layer in sorted(LAYERS):
        base = os.path.join(root, layer)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            rel = f"{layer}/{name}"
            if not name.endswith(SOURCE) or folder_of(rel) != layer:
                continue
            stem = os.path.splitext(name)[0]
            allowed = LAYERS[layer]
            why = "a layer includes only itself and the layers under it"
            if (layer, stem) in RULES:
                allowed, why = RULES[(layer, stem)]
            mine = place(stem, order) if layer.startswith("platform/") else None
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    if layer.startswith(GENERIC) and SYSTEM_TEST.match(line):
                        faults.append(f"{rel}:{n}: tests the system ({line.strip()}); a generic "
                                      "unit leaves that to its sources in platform/posix and "
                                      "platform/win32")
                        continue
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target:
                        continue  # a generated or library header
                    tfolder = folder_of(target)
                    if tfolder is None:
                        continue  # outside the table (tests/support, say)
                    if tfolder == layer:
                        tstem = os.path.splitext(os.path.basename(target))[0]
                        theirs = place(tstem, order)
                        if (mine is not None and theirs is not None and theirs > mine and
                                tstem != stem):
                            faults.append(f"{rel}:{n}: includes {target}, a unit after it in "
                                          "platform/core/Units.h; a unit includes only "
                                          "the units before it")
                        continue
                    if tfolder not in allowed:
                        faults.append(f"{rel}:{n}: includes {target} ({tfolder}), which "
                                      f"{layer} may not: {why}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the repository's root (default: this script's checkout)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isfile(os.path.join(root, "platform/core/Units.h")):
        print(f"check-layers: {root} is not a Korvane checkout", file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layer table", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
