#!/usr/bin/env python3
"""Fails when a source file includes from a folder that app/layers.txt does not
allow for its own folder, or when the declared layers form a cycle.

Usage: check_layers.py SOURCE_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                sys.exit(f"{path}:{number}: expected 'folder: allowed folders'")
            folder, allowed = line.split(":", 1)
            layers[folder.strip()] = set(allowed.split())
    return layers


def owner(path, layers):
    """The declared folder a file or include belongs to: the longest prefix."""
    best = None
    for folder in layers:
        if folder == "app":
            continue
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    if best is None and path.startswith("app/") and "/" not in path[len("app/"):]:
        best = "app"
    return best


def find_cycle(layers):
    state = {}

    def visit(folder, trail):
        state[folder] = "open"
        for dependency in sorted(layers.get(folder, ())):
            if state.get(dependency) == "open":
                return trail + [folder, dependency]
            if dependency not in state:
                cycle = visit(dependency, trail + [folder])
                if cycle:
                    return cycle
        state[folder] = "done"
        return None

    for folder in sorted(layers):
        if folder not in state:
            cycle = visit(folder, [])
            if cycle:
                return cycle
    return None


def main():
    root = sys.argv[1]
    layers = read_layers(os.path.join(root, "app", "layers.txt"))
    problems = []

    for folder, allowed in layers.items():
        for dependency in allowed:
            if dependency not in layers:
                problems.append(f"app/layers.txt: {folder} allows {dependency}, which is not declared")
    cycle = find_cycle(layers)
    if cycle:
        problems.append("app/layers.txt: the layers form a cycle: " + " -> ".join(cycle))

    for top in sorted({folder.split("/")[0] for folder in layers}):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                folder = owner(path, layers)
                if folder is None:
                    if path.startswith("app/"):
                        problems.append(f"{path}: its folder is not declared in app/layers.txt")
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    target = owner(included, layers)
                    if target is None or target == folder:
                        continue
                    if target not in layers[folder]:
                        line = text[: text.index(included)].count("\n") + 1
                        problems.append(
                            f"{path}:{line}: {folder} may not include {included} "
                            f"({target} is not among its layers in app/layers.txt)"
                        )

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(layers)} folders, every include within its declared layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
