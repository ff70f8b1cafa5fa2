#!/usr/bin/env python3
"""Shows that the updater's layers are kept by the build: a file planted in
a layer that includes a header of a layer above it (or beside it) fails to
compile, and a file that includes every header of its own layer and of the
layers below it compiles. The planted files are built by a small CMake
project (layer_probe/) against each real layer's include directories, as
the updater's build computes them (LAYERS_FILE). Also fails when a file of
src/ includes by a relative path ("../"), which would step past the views.

    check_layer_views.py LAYERS_FILE SRC_DIR PROBE_DIR WORK_DIR CXX
"""
import os
import re
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def read_layers(path):
    """The layers in build order: (target, [own folder, folders below...])."""
    text = open(path, encoding="utf-8").read()
    order = re.search(r'set\(QM_LAYERS "([^"]*)"\)', text).group(1).split(";")
    folders = dict(re.findall(r'set\(QM_LAYER_FOLDERS_(\S+) "([^"]*)"\)', text))
    return [(layer, folders[layer].split(";")) for layer in order]


def headers(src, folder):
    path = os.path.join(src, folder)
    return sorted(f"{folder}/{name}" for name in os.listdir(path) if name.endswith(".h"))


def relative_includes(src):
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if match and ".." in match.group(1).split("/"):
                        found.append(f"{os.path.relpath(path, src)}:{number}: includes {match.group(1)}")
    return found


def main(argv):
    if len(argv) != 6:
        print(__doc__)
        return 2
    layers_file, src, probe, work = (os.path.abspath(path) for path in argv[1:5])
    cxx = argv[5]
    failures = [f"{line} (a relative include steps past the layer's view)" for line in relative_includes(src)]

    layers = read_layers(layers_file)
    all_folders = [folders[0] for _, folders in layers]
    if os.path.exists(work):
        shutil.rmtree(work)
    planted = os.path.join(work, "planted")
    os.makedirs(planted)
    cases = []  # (target, layer, expect_ok, header or None, description)
    for layer, folders in layers:
        own = folders[0]
        clean = os.path.join(planted, f"{own}_clean.cpp")
        with open(clean, "w") as f:
            for folder in folders:
                for header in headers(src, folder):
                    f.write(f'#include "{header}"\n')
        cases.append((f"{own}_clean", layer, True, None, clean))
        for other in all_folders:
            if other in folders:
                continue
            header = headers(src, other)[0]
            bad = os.path.join(planted, f"{own}_includes_{other}.cpp")
            with open(bad, "w") as f:
                f.write(f'#include "{headers(src, own)[0]}"\n#include "{header}"\n')
            cases.append((f"{own}_includes_{other}", layer, False, header, bad))
    with open(os.path.join(work, "cases.cmake"), "w") as f:
        for target, layer, _, _, source in cases:
            f.write(f"qm_planted({target} {layer} {source})\n")

    build = os.path.join(work, "build")
    configure = subprocess.run(
        ["cmake", "-S", probe, "-B", build, "-G", "Ninja", f"-DCMAKE_CXX_COMPILER={cxx}",
         f"-DQM_LAYERS_FILE={layers_file}", f"-DQM_CASES_FILE={os.path.join(work, 'cases.cmake')}"],
        capture_output=True, text=True)
    if configure.returncode != 0:
        print(configure.stdout + configure.stderr)
        print("the probe project does not configure")
        return 1

    for target, layer, expect_ok, header, _ in cases:
        result = subprocess.run(["cmake", "--build", build, "--target", target], capture_output=True, text=True)
        output = result.stdout + result.stderr
        if expect_ok and result.returncode != 0:
            failures.append(f"{target}: the headers of {layer}'s view do not compile in it:\n{output}")
        elif not expect_ok:
            if result.returncode == 0:
                failures.append(f"{target}: a file of {layer} included {header} and still built")
            elif not re.search(re.escape(header) + r".*No such file", output):
                failures.append(f"{target}: failed, but not because {header} is out of {layer}'s view:\n{output}")
    for failure in failures:
        print(failure)
    refused = sum(1 for case in cases if not case[2])
    if failures:
        print(f"{len(failures)} of {len(cases)} planted files went against the layers")
        return 1
    print(f"{len(cases) - refused} layers' views compile their headers; "
          f"{refused} includes of a layer out of view failed to build")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
