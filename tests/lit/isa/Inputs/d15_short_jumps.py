"""Assembles the jumps of a table at the distances of the table, on each core it names,
with the target as a label of a section placed at no address, as a label of a section
placed at an address, and as the number that is that label's address, and prints every
case whose bytes or diagnostics differ from the table.

A table line (in the test file) is
    # core CORES: STATEMENT: RESULT...
with one RESULT per distance of the line
    # distances: D...
A RESULT is the jump's bytes in memory order, or E219:HIGH for "expression out of range
(0 and HIGH hexadecimal)" at the jump's line. T in the statement stands for the target.
A target at distance D > 0 is a label after D - 2 bytes of space behind the jump, so it
moves on by 2 where the jump takes 4 bytes; the number follows it.

usage: d15_short_jumps.py VEKT WORKDIR TABLE
"""
import os
import re
import struct
import subprocess
import sys

vekt, work, table = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(work, exist_ok=True)

distances = None
rows = []  # (cores, statement, distance, expected)
with open(table) as lines:
    for line in lines:
        if line.startswith("# distances:"):
            distances = [int(d) for d in line.split(":", 1)[1].split()]
        elif line.startswith("# core "):
            cores, statement, results = line[len("# core "):].split(":", 2)
            results = results.split()
            if distances is None or len(results) != len(distances):
                sys.exit("table line with %d results for %s distances: %s" % (len(results), distances, line))
            for distance, expected in zip(distances, results):
                rows.append((cores.split(), statement.strip(), distance, expected))


def jump_size(expected):
    return 2 if expected.startswith("E") else len(expected) // 2


def section_bytes(path):
    """The contents of every section of an ELF32 little-endian object, by name."""
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]
    names = headers[shstrndx]
    result = {}
    for name, kind, _, _, offset, size, *_ in headers:
        end = data.index(b"\0", names[4] + name)
        result[data[names[4] + name:end].decode()] = data[offset:offset + size] if kind != 8 else b""
    return result


# Where each case's section is placed, when it is placed.
def base(index):
    return 0x10000 + index * 0x100


def source(core_rows, kind):
    """The source of the cases, each in a section of its own; the line of each jump."""
    out = []
    jump_lines = []
    for index, (_, statement, distance, expected) in enumerate(core_rows):
        placed = kind != "label"
        out.append('\t.sdecl ".text.c%d",code%s' % (index, " AT 0x%x" % base(index) if placed else ""))
        out.append('\t.sect ".text.c%d"' % index)
        label = "L%d" % index
        if distance <= 0:
            offset = 0
        else:
            offset = jump_size(expected) + distance - 2
        target = "0x%x" % (base(index) + offset) if kind == "number" else label
        jump = "\t" + statement.replace("T", target)
        if distance <= 0:
            out.append(label + ":")
            if distance < 0:
                out.append("\t.space %d" % -distance)
            out.append(jump)
            jump_lines.append(len(out))
        else:
            out.append(jump)
            jump_lines.append(len(out))
            if distance > 2:
                out.append("\t.space %d" % (distance - 2))
            out.append(label + ":\tnop16")
    return "\n".join(out) + "\n", jump_lines


cases = differ = 0
for core in ("tc1.3", "tc1.3.1", "tc1.6", "tc1.6.x"):
    core_rows = [row for row in rows if core in row[0]]
    for kind in ("label", "placed", "number"):
        name = "%s-%s" % (core, kind)
        text, jump_lines = source(core_rows, kind)
        asm = os.path.join(work, name + ".asm")
        obj = os.path.join(work, name + ".o")
        with open(asm, "w") as f:
            f.write(text)
        if os.path.exists(obj):
            os.remove(obj)
        run = subprocess.run([vekt, "--core=" + core, "-k", asm, "-o", obj], capture_output=True, text=True)
        diagnostics = {}
        for line in (run.stdout + run.stderr).splitlines():
            m = re.match(r'vekt (\w\d+): \["[^"]*" (\d+)\] (.*)$', line)
            if not m:
                print("%s: unexpected output: %s" % (name, line))
                differ += 1
                continue
            diagnostics.setdefault(int(m.group(2)), []).append("%s %s" % (m.group(1), m.group(3)))
        sections = section_bytes(obj) if os.path.exists(obj) else {}
        for index, ((_, statement, distance, expected), line) in enumerate(zip(core_rows, jump_lines)):
            cases += 1
            said = diagnostics.pop(line, [])
            if expected.startswith("E219:"):
                want = ["E219 expression out of range (0 and %s hexadecimal)" % expected[5:]]
                got = said
            else:
                want = [expected]
                start = max(0, -distance)
                got = said or [sections.get(".text.c%d" % index, b"")[start:start + len(expected) // 2].hex()]
            if got != want:
                differ += 1
                print("differs: %s %s %s at %d: %s, expected %s" % (core, kind, statement, distance, got, want))
        for line, said in sorted(diagnostics.items()):
            differ += 1
            print("%s: line %d: unexpected %s" % (name, line, said))
print("%d cases, %d differ" % (cases, differ))
