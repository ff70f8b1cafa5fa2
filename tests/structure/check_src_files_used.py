#!/usr/bin/env python3
"""Fails when a file under src/ is there for the tests alone: every source
file of src/ must be compiled into the program, its platform or a tool
(SOURCES_FILE lists the sources of those targets, as the build computes
them, and those that only the Windows builds compile), and every header of
src/ must be included by one of those sources, a file of tools/ or bench/,
or a header they include.

    check_src_files_used.py SOURCES_FILE ROOT     checks the tree
    check_src_files_used.py --self-test           shows that test-only files are found
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NON_TEST_FOLDERS = ["src", "tools", "bench"]
SOURCE_ENDINGS = (".cpp", ".cc", ".c")


def listed_sources(sources_file):
    """Absolute paths of the sources of the program, the platform and the
    tools. Lines: "# <target> <its source folder>", then its sources."""
    listed = set()
    folder = None
    with open(sources_file, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line:
                continue
            if line.startswith("# "):
                folder = line.split(" ", 2)[2]
                continue
            for source in line.split(";"):
                if source:
                    listed.add(os.path.realpath(os.path.join(folder, source)))
    return listed


def quoted_includes(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return [match.group(1) for match in map(INCLUDE.match, source) if match]


def used_headers(root, listed):
    """The headers of src/ that the program, its platform or a tool
    include: from their sources, the files of tools/ and bench/, and the
    headers those include, and so on."""
    src = os.path.join(root, "src")
    start = {path for path in listed if os.path.exists(path)}
    for top in NON_TEST_FOLDERS[1:]:
        for folder, _, files in os.walk(os.path.join(root, top)):
            start.update(os.path.join(folder, name) for name in files)
    used, queue = set(), list(start)
    while queue:
        for include in quoted_includes(queue.pop()):
            header = os.path.realpath(os.path.join(src, include))
            if header.startswith(src + os.sep) and os.path.isfile(header) and header not in used:
                used.add(header)
                queue.append(header)
    return used


def violations(root, listed):
    root = os.path.realpath(root)
    src = os.path.join(root, "src")
    used = used_headers(root, listed)
    found = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src)
            if name.endswith(SOURCE_ENDINGS) and os.path.realpath(path) not in listed:
                found.append(f"src/{relative}: compiled into no program, platform or tool")
            elif name.endswith(".h") and os.path.realpath(path) not in used:
                found.append(f"src/{relative}: included by nothing of the program, its platform or a tool")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for folder in ["src/client", "tests/unit", "tools/pack"]:
            os.makedirs(os.path.join(root, folder))

        def write(path, text):
            with open(os.path.join(root, path), "w") as f:
                f.write(text)

        write("src/client/used.h", "int Used();\n")
        write("src/client/used.cpp", '#include "client/used.h"\nint Used() { return 1; }\n')
        write("tools/pack/main.cpp", '#include "client/used.h"\nint main() { return Used(); }\n')
        sources = os.path.join(root, "sources.txt")
        write("sources.txt", f"# tool {root}\nsrc/client/used.cpp;tools/pack/main.cpp\n")
        if violations(root, listed_sources(sources)):
            print("self-test: a tree without test-only files was refused")
            return 1
        write("src/client/for_tests.h", "int ForTests();\n")
        write("src/client/for_tests.cpp", '#include "client/for_tests.h"\nint ForTests() { return 2; }\n')
        write("tests/unit/for_tests_test.cpp", '#include "client/for_tests.h"\n')
        found = violations(root, listed_sources(sources))
        expected = ["src/client/for_tests.cpp: compiled into no program, platform or tool",
                    "src/client/for_tests.h: included by nothing of the program, its platform or a tool"]
        if found != expected:
            print("self-test: the test-only files were not both found:", found)
            return 1
    print("self-test: a source compiled for the tests alone and a header only tests include were found")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    found = violations(argv[2], listed_sources(argv[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} file(s) of src/ there for the tests alone")
        return 1
    print("every file of src/ is used by the program, its platform or a tool")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
