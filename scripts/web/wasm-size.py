#!/usr/bin/env python3
"""What the browser build's wasm is made of, per library and per object file.

Usage: wasm-size.py WASM SYMBOLS ARCHIVE... [--objects N]

WASM is the linked module, SYMBOLS the map emcc writes with --emit-symbol-map (function index to name),
ARCHIVE the static libraries it was linked from. Each function's body size comes from the module's code
section (after wasm-opt, so inlining is counted where it landed); its name is looked up in the archives'
symbol tables (llvm-nm). Names found in none of them are emscripten's own system libraries (libc, libc++,
malloc) or code the optimiser merged. The compressed figure is brotli of each group's bodies on their own:
an estimate of the group's share, since the whole file compresses a little better than its parts.
"""
import re
import subprocess
import sys
from collections import defaultdict


def leb(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, pos


def sections(data):
    if data[:4] != b"\0asm":
        raise SystemExit("wasm-size: not a wasm module")
    pos = 8
    while pos < len(data):
        kind = data[pos]
        size, body = leb(data, pos + 1)
        yield kind, data[body:body + size]
        pos = body + size


def imported_functions(payload):
    count, pos = leb(payload, 0)
    functions = 0
    for _ in range(count):
        for _ in range(2):  # module and field names
            length, pos = leb(payload, pos)
            pos += length
        kind = payload[pos]
        pos += 1
        if kind == 0:  # function: type index
            _, pos = leb(payload, pos)
            functions += 1
        elif kind == 1:  # table: element type, limits
            pos += 1
            flags, pos = leb(payload, pos)
            _, pos = leb(payload, pos)
            if flags & 1:
                _, pos = leb(payload, pos)
        elif kind == 2:  # memory: limits
            flags, pos = leb(payload, pos)
            _, pos = leb(payload, pos)
            if flags & 1:
                _, pos = leb(payload, pos)
        elif kind == 3:  # global: type, mutability
            pos += 2
        else:  # tag
            pos += 1
            _, pos = leb(payload, pos)
    return functions


def bodies(payload):
    count, pos = leb(payload, 0)
    for _ in range(count):
        size, start = leb(payload, pos)
        yield payload[start:start + size]
        pos = start + size


def brotli_size(blob):
    if not blob:
        return 0
    out = subprocess.run(["brotli", "-q", "11", "-c"], input=blob, capture_output=True, check=True)
    return len(out.stdout)


def defined_symbols(archive):
    """Maps each function defined in `archive` to the object file that defines it."""
    out = subprocess.run(["llvm-nm", "-A", "-C", "--defined-only", archive], capture_output=True, text=True)
    owners = {}
    for line in out.stdout.splitlines():
        # "lib.a:object.o: 0000 T name"
        head, _, rest = line.partition(": ")
        parts = rest.split(" ", 2)
        if len(parts) < 3 or parts[1] not in ("T", "t", "W", "w"):
            continue
        obj = head.split(":")[-1]
        owners.setdefault(parts[2], obj)
    return owners


def library_name(path):
    name = path.rsplit("/", 1)[-1]
    return name[3:-2] if name.startswith("lib") and name.endswith(".a") else name


def main():
    args = sys.argv[1:]
    top_objects = 25
    if "--objects" in args:
        i = args.index("--objects")
        top_objects = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 3:
        raise SystemExit(__doc__)
    wasm_path, symbols_path, archives = args[0], args[1], args[2:]
    data = open(wasm_path, "rb").read()
    names = {}
    for line in open(symbols_path, encoding="utf-8", errors="replace"):
        index, _, name = line.rstrip("\n").partition(":")
        # emcc writes the demangled name with some characters as \XX (hex): "\2c" for ",", "\20" for " "
        names[int(index)] = re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)
    owners = {}
    for archive in archives:
        for symbol, obj in defined_symbols(archive).items():
            owners.setdefault(symbol, (library_name(archive), obj))

    imports = 0
    section_sizes = defaultdict(int)
    code = []
    for kind, payload in sections(data):
        section_sizes[kind] += len(payload)
        if kind == 2:
            imports = imported_functions(payload)
        elif kind == 10:
            code = list(bodies(payload))

    per_library = defaultdict(list)
    per_object = defaultdict(list)
    for i, body in enumerate(code):
        name = names.get(imports + i, "")
        library, obj = owners.get(name, ("system libraries and merged code", ""))
        per_library[library].append(body)
        if obj:
            per_object[(library, obj)].append(body)

    total_code = sum(len(b) for b in code)
    print(f"module {len(data):,} B; code section {section_sizes[10]:,} B; data section {section_sizes[11]:,} B; "
          f"{len(code):,} functions; whole module brotli {brotli_size(data):,} B")
    print()
    print("| library | functions | code, raw | share of code | code, brotli (alone) |")
    print("|---|---:|---:|---:|---:|")
    for library, group in sorted(per_library.items(), key=lambda kv: -sum(len(b) for b in kv[1])):
        raw = sum(len(b) for b in group)
        print(f"| {library} | {len(group):,} | {raw:,} | {100 * raw / total_code:.1f} % | "
              f"{brotli_size(b''.join(group)):,} |")
    print()
    print(f"| largest objects | library | code, raw |")
    print("|---|---|---:|")
    ranked = sorted(per_object.items(), key=lambda kv: -sum(len(b) for b in kv[1]))
    for (library, obj), group in ranked[:top_objects]:
        print(f"| {obj} | {library} | {sum(len(b) for b in group):,} |")


if __name__ == "__main__":
    main()
