#!/usr/bin/env python3
"""Fails when a file of the update engine includes a window header or a
front end's header: the engine talks to whoever runs it through
shell/front_end.h alone.

    check_core_includes.py SRC_DIR          checks the tree
    check_core_includes.py --self-test      shows that a forbidden include fails
"""
import os
import re
import sys
import tempfile

# The engine's folders, and what none of their files may include.
CORE_FOLDERS = ["context", "shell", "client", "package", "install"]
FORBIDDEN = [
    re.compile(r"^platform/(app|forms|ui_backend)\.h$"),  # the window framework
    re.compile(r"^platform/win32/"),                      # a backend's own
    re.compile(r"^fake_windows/"),                        # the tests' fake Windows machine
    re.compile(r"^frontends/"),                           # the front ends: windows, unattended
    re.compile(r"^(windows|winuser|commctrl)\.h$", re.IGNORECASE),
]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def violations(src):
    found = []
    for folder in CORE_FOLDERS:
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if match and any(rule.search(match.group(1)) for rule in FORBIDDEN):
                            found.append(f"{os.path.relpath(path, src)}:{number}: includes {match.group(1)}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, "install"))
        with open(os.path.join(src, "install", "clean.cpp"), "w") as f:
            f.write('#include "shell/front_end.h"\n')
        if violations(src):
            print("self-test: a clean tree was refused")
            return 1
        for include in ['"platform/forms.h"', '"frontends/windows/unit1.h"', "<windows.h>"]:
            with open(os.path.join(src, "install", "bad.cpp"), "w") as f:
                f.write(f"#include {include}\n")
            if not violations(src):
                print(f"self-test: #include {include} in the engine went unnoticed")
                return 1
    print("self-test: every forbidden include was found")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) of a window or a front end in the engine")
        return 1
    print("the engine includes no window and no front end")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
