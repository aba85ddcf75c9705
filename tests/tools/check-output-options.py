#!/usr/bin/env python3
"""Fails when an option that only adds output changes what a run does.

Runs the assembler over every source of the test tree and the examples (*.asm and
*.test; a .test file is a source with its RUN lines as comments) in several option
sets, in parallel, and holds the runs against each other:

  -g               adds the debug sections and nothing else. In each of the modes
                   plain, -a, -OS and --emit-locals=e the run with -g has the exit
                   status and the diagnostics of the run without it, and the same
                   non-debug sections (header, bytes, relocations), the same symbols
                   outside the debug sections and the same program headers.
  -l               adds the list file: same status, same diagnostics and the same
                   object except the command line that the note records, in plain
                   runs and under --warnings-as-errors.
  --emit-locals    (letters s, e and both) only chooses which local symbols go to
                   the table: same status and diagnostics, in plain runs and under
                   --warnings-as-errors. A local symbol that the option cannot write
                   as it stands (a local alias of an external has no value of its
                   own) must not make the run fail: there is no exception for it.
  -a               only changes the kind of file: a source whose relocatable run
                   exits 0 exits 0 with -a, unless it is one of ABSOLUTE_REFERENCES
                   below, which must then fail with -a.

Each violation is printed with the source and the two option sets; the status is 1
when there is any. A run that outlives its timeout is a violation too. No source is
left out: the few that load a file their lit test makes beside them (.LOAD of a
binary) fail to find it alike in every option set, and the rest of them is compared.

Usage: check-output-options.py VEKT [--jobs N] [--timeout SECONDS] [SOURCE...]
"""
import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCE_FOLDERS = ("tests", "examples")

# Sources whose relocatable run exits 0 and whose absolute run rightly fails: each makes
# a reference that an absolute file cannot hold (written into a section's contents, to
# an external or to a label of a section placed at no address, or a distance out of such
# a section to another), or holds two placed sections on the same addresses. A symbol
# table entry of such a label is no reference: a source that only names one in .global,
# .calls or a debug entry is not listed.
ABSOLUTE_REFERENCES = {
    # To an external: a call, an absolute call, a jump, a data word, @HIS/@LOS/@LO.
    "tests/lit/expr/cancel-keeps-order.test": ".WORD of sums naming the externals X and X1 to X5, which cancel",
    "tests/lit/flow/undefined-globals-one-line.asm": ".WORD of globals never defined",
    "tests/lit/isa/jump-equate-targets.asm": "jumps to equates of an external",
    "tests/lit/isa/repeated-statements-binding.asm": "jne to the external far",
    "tests/lit/objlib/elf-second-writer.asm": "call ext",
    "tests/lit/objlib/ieee-module.asm": "call ext",
    "tests/lit/objlib/ieee-weak-data.asm": ".WORD of the weak external wext",
    "tests/lit/output/object-absolute-unresolved.test": "calla ext, .WORD ext+4",
    "tests/lit/output/object-his-lo.test": "@HIS, @LOS and @LO of the external c",
    "tests/lit/output/object-jumps-calls.test": "call ext",
    "tests/lit/output/object-made-external.test": "call of lx, made external",
    "tests/lit/output/object-sections-symbols.test": ".WORD ext+4",
    "tests/lit/parser/mnemonic-labels.asm": "j . (the location counter is *: . is an external)",
    "tests/lit/preproc/macro-arguments.asm": ".WORD of the undefined y and z that empty arguments leave",
    "tests/tools/output-options-bad/data.asm": ".WORD ext",
    # To a label of a section placed at no address, from another section or a data word.
    "tests/lit/isa/generic-jump-equate-target.asm": "jumps from .text.r to equates of rlab in .data.r",
    "tests/lit/expr/labels-cancel-and-come-back-records.test": ".WORD of sums of P0 and weak labels of .tw in .d",
    "tests/lit/expr/snapshots-turn-records.test": ".WORD of sums of P0 and weak labels of .tw in .d",
    "tests/lit/expr/snapshots-pair-records.test": ".WORD of sums of P0 and weak labels of .tw in .d",
    "tests/lit/output/object-local-symbols.test": ".WORD used",
    "tests/lit/output/object-postfix-run.test": ".WORD e1-e2, labels of two sections",
    "tests/lit/output/relocation-one-record.test": ".WORD X+rlab and the other forms of rlab+6",
    "tests/lit/output/relocation-placed-label-address.test": ".WORD rlab-plab2, rlab in .data.r",
    "tests/lit/output/weak-names-in-records.test": "j, call and .WORD of weak equates and an alias of lab in .text",
    "tests/lit/output/weak-record-options.test": ".WORD E3, the weak label wl in .text.u plus 6",
    "tests/tools/in-process/routine.asm": ".word add_values",
    "tests/tools/link-oracle/weak-names.asm": "ja W and .word W, weak equates of labels of .text.u",
    # A distance out of a section placed at no address, whose own address nothing fixes.
    "tests/lit/output/object-absolute-unplaced-jumps.test": "j, call, loop, jl, jne, jnz.a out of .text.u",
    "tests/lit/expr/layout-reads-one-value.test": "j and call out of .text to plab - 1 in .data.p",
    "tests/lit/output/emit-locals-same-records.asm": "j out of .text to equates of plab, .WORD of equates of lab",
    # Placed sections on the same addresses.
    "tests/lit/output/object-absolute-overlap.test": ".c and .d placed inside .a, E110",
}

# The option sets run for every source, by name; -l writes its list beside the object.
GROUPS = ("", "--warnings-as-errors")
DEBUG_MODES = ("", "-a", "-OS", "--emit-locals=e")
EMIT_LETTERS = ("s", "e", "es")


def worker_count():
    """Runs to keep going at once: the share of cores a test entry was given
    (VEKT_TEST_JOBS, set by tests/CMakeLists.txt), else every core this process may run
    on, which under taskset is fewer than the machine has."""
    given = os.environ.get("VEKT_TEST_JOBS", "")
    return int(given) if given.isdigit() and int(given) > 0 else len(os.sched_getaffinity(0))


def join(*parts):
    return " ".join(part for part in parts if part)


def option_sets():
    sets = set()
    for mode in DEBUG_MODES:
        sets.add(mode)
        sets.add(join(mode, "-g"))
    for group in GROUPS:
        sets.add(group)
        sets.add(join(group, "-l"))
        for letters in EMIT_LETTERS:
            sets.add(join(group, "--emit-locals=" + letters))
    return sorted(sets)


def arguments(option_set):
    return ["--list-file=out.lst" if word == "-l" else word for word in option_set.split()]


# --- Object files ---------------------------------------------------------------------

SHT_SYMTAB, SHT_RELA, SHT_NOBITS, SHT_REL, SHT_GROUP, SHT_SYMTAB_SHNDX = 2, 4, 8, 9, 17, 18
SHF_GROUP = 0x200
SHN_XINDEX = 0xFFFF
SPECIAL_INDEX = {0: "UND", 0xFFF1: "ABS", 0xFFF2: "COM"}
SYMBOL_TYPES = {0: "NOTYPE", 1: "OBJECT", 2: "FUNC", 3: "SECTION", 4: "FILE"}
SYMBOL_BINDINGS = {0: "LOCAL", 1: "GLOBAL", 2: "WEAK"}
NOTE_INVOCATION = 8  # the note record of the command line
CALL_ALIAS = 0xFFFFFFFF  # the second word of a call-information entry for an alias


class ElfError(Exception):
    pass


def read_elf(path):
    """The parts of an ELF32 object that the comparisons look at."""
    with open(path, "rb") as stream:
        data = stream.read()
    if len(data) < 52 or data[:4] != b"\x7fELF" or data[4] != 1:
        raise ElfError("not an ELF32 file")
    order = "<" if data[5] == 1 else ">"

    def unpack(layout, offset):
        try:
            return struct.unpack_from(order + layout, data, offset)
        except struct.error:
            raise ElfError("truncated at offset %d" % offset) from None

    (e_type, e_machine, _, e_entry, e_phoff, e_shoff, e_flags, _, e_phentsize, e_phnum, e_shentsize,
     e_shnum, e_shstrndx) = unpack("HHIIIIIHHHHHH", 16)
    elf = {"header": (data[:16], e_type, e_machine, e_entry, e_flags), "segments": [], "sections": []}
    for index in range(e_phnum):
        p_type, _, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align = unpack(
            "IIIIIIII", e_phoff + index * e_phentsize)
        # Where a segment's bytes lie in the file moves with the sections before them.
        elf["segments"].append((p_type, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align))
    headers = [unpack("IIIIIIIIII", e_shoff + index * e_shentsize) for index in range(e_shnum)]

    def contents(header):
        if header[1] == SHT_NOBITS:
            return b""
        if header[4] + header[5] > len(data):
            raise ElfError("section contents beyond the end of the file")
        return data[header[4]:header[4] + header[5]]

    def text(table, offset):
        end = table.find(b"\0", offset)
        return table[offset:end if end >= 0 else len(table)].decode("latin-1")

    names = contents(headers[e_shstrndx]) if 0 < e_shstrndx < e_shnum else b""
    for index, header in enumerate(headers):
        if index == 0:
            continue
        name, sh_type, flags, addr, _, size, link, info, align, entsize = header
        elf["sections"].append({"index": index, "name": text(names, name), "type": sh_type, "flags": flags,
                                "addr": addr, "size": size, "link": link, "info": info, "align": align,
                                "entsize": entsize, "data": contents(header)})
    by_index = {section["index"]: section for section in elf["sections"]}
    elf["by_index"] = by_index

    symbols = []
    extended = [section["data"] for section in elf["sections"] if section["type"] == SHT_SYMTAB_SHNDX]
    for section in elf["sections"]:
        if section["type"] != SHT_SYMTAB:
            continue
        strings = by_index[section["link"]]["data"] if section["link"] in by_index else b""
        for offset in range(0, len(section["data"]) - 15, 16):
            st_name, value, size, info, other, shndx = struct.unpack_from(order + "IIIBBH", section["data"], offset)
            if shndx == SHN_XINDEX and extended and offset // 4 + 4 <= len(extended[0]):
                shndx = struct.unpack_from(order + "I", extended[0], offset // 4)[0]
            symbols.append({"name": text(strings, st_name), "value": value, "size": size, "info": info,
                            "other": other, "shndx": shndx})
    elf["symbols"] = symbols
    elf["relocations"] = []
    for section in elf["sections"]:
        if section["type"] not in (SHT_RELA, SHT_REL):
            continue
        width = 12 if section["type"] == SHT_RELA else 8
        for offset in range(0, len(section["data"]) - width + 1, width):
            r_offset, r_info = struct.unpack_from(order + "II", section["data"], offset)
            addend = struct.unpack_from(order + "i", section["data"], offset + 8)[0] if width == 12 else 0
            elf["relocations"].append((section["info"], r_offset, r_info & 0xFF, r_info >> 8, addend))
    elf["groups"] = []
    for section in elf["sections"]:
        if section["type"] == SHT_GROUP:
            words = struct.unpack_from(order + "%dI" % (len(section["data"]) // 4), section["data"])
            elf["groups"].append(list(words[1:]))
    elf["order"] = order
    return elf


def note_records(section, order):
    """The note's records but the command line, which names the options themselves."""
    records, data, offset = [], section["data"], 0
    while offset + 12 <= len(data):
        namesz, descsz, note_type = struct.unpack_from(order + "III", data, offset)
        name_end = offset + 12 + (namesz + 3) // 4 * 4
        desc_end = name_end + (descsz + 3) // 4 * 4
        if note_type != NOTE_INVOCATION:
            records.append(data[offset:desc_end])
        offset = desc_end
    return records


def words_of(section, order):
    return list(struct.unpack_from(order + "%dI" % (len(section["data"]) // 4), section["data"]))


def attribute_pairs(section, order, place):
    """The attribute words by section. The section's own index and file offset, which
    the sections and the note before it move, are left out."""
    words = words_of(section, order)
    if len(words) < 5 or len(words) != 5 + 2 * words[4]:
        return section["data"]
    return (words[0], words[3], [(place(words[index]), words[index + 1]) for index in range(5, len(words), 2)])


def call_entries(section, order, symbol_at):
    """The call-information entries with their symbols named rather than numbered."""
    width = section["entsize"] // 4
    words = words_of(section, order)
    if width < 3 or len(words) % width:
        return section["data"]
    entries = []
    for start in range(0, len(words), width):
        first, second, *values, last = words[start:start + width]
        if second == CALL_ALIAS:
            entries.append((symbol_at(first), "alias of", symbol_at(last)))
        else:
            entries.append((symbol_at(first), symbol_at(second) if second else 0, values, last))
    return entries


def is_debug(section, elf):
    if section["type"] in (SHT_RELA, SHT_REL):
        target = elf["by_index"].get(section["info"])
        return target is not None and is_debug(target, elf)
    return section["name"].startswith(".debug")


def canonical(elf, debug_added):
    """What two runs must share, as comparable values. With debug_added, the debug
    sections, their symbols and relocations, and the groups that bind them to the
    sections they describe are left out; otherwise only the command line is."""
    kept, section_key, seen = [], {}, {}
    for section in elf["sections"]:
        if debug_added and (section["type"] == SHT_GROUP or is_debug(section, elf)):
            continue
        # Sections of one name are told apart by their order.
        count = seen.get(section["name"], 0)
        seen[section["name"]] = count + 1
        section_key[section["index"]] = "%s#%d" % (section["name"], count)
        kept.append(section)

    def place(index):
        return SPECIAL_INDEX.get(index) or section_key.get(index) or "dropped section %d" % index

    parts = {"ELF header": elf["header"], "program headers": elf["segments"]}
    symbol_kept = [not (symbol["shndx"] in elf["by_index"] and symbol["shndx"] not in section_key)
                   for symbol in elf["symbols"]]

    def symbol_text(symbol):
        name = symbol["name"]
        kind, binding = symbol["info"] & 0xF, symbol["info"] >> 4
        if kind == 3 and not name:  # a section's symbol names its section
            name = place(symbol["shndx"])
        return "%s %s %s value=0x%x size=%d other=0x%x in %s" % (
            name, SYMBOL_TYPES.get(kind, "type%d" % kind), SYMBOL_BINDINGS.get(binding, "binding%d" % binding),
            symbol["value"], symbol["size"], symbol["other"], place(symbol["shndx"]))

    parts["symbols"] = [symbol_text(symbol) for symbol, keep in zip(elf["symbols"], symbol_kept) if keep]

    def symbol_at(index):
        return symbol_text(elf["symbols"][index]) if index < len(elf["symbols"]) else "symbol %d" % index

    relocations = []
    for target, offset, kind, symbol_index, addend in elf["relocations"]:
        if target not in section_key:
            continue
        relocations.append("%s+0x%x type %d to %s %+d" % (
            section_key[target], offset, kind, symbol_at(symbol_index), addend))
    parts["relocations"] = relocations
    for section in kept:
        key = section_key[section["index"]]
        flags = section["flags"] & ~SHF_GROUP if debug_added else section["flags"]
        header = (section["type"], flags, section["addr"], section["align"], section["entsize"])
        if section["name"] == ".note":
            parts["section " + key] = (header, note_records(section, elf["order"]))
        elif section["name"] == "zelkova.attributes":
            parts["section " + key] = (header, attribute_pairs(section, elf["order"], place))
        elif section["name"] == ".zelkova.callinfo":
            parts["section " + key] = (header, call_entries(section, elf["order"], symbol_at))
        elif debug_added and (section["type"] in (SHT_SYMTAB, SHT_RELA, SHT_REL, SHT_SYMTAB_SHNDX) or
                              section["name"] in (".strtab", ".shstrtab")):
            # Numbered by the symbols, names and sections that debug information adds:
            # compared above by what they hold.
            parts["section " + key] = header
        else:
            parts["section " + key] = (header + (section["size"], place(section["link"]), section["info"]),
                                       section["data"])
    if debug_added:
        # Debug information puts each section it describes in a group with its units,
        # one of its own for a section in no group; which sections of the source share
        # a group must stay.
        partners = {}
        for members in elf["groups"]:
            keys = sorted(section_key[index] for index in members if index in section_key)
            for key in keys:
                partners[key] = [other for other in keys if other != key]
        parts["groups"] = sorted((key, value) for key, value in partners.items() if value)
    else:
        parts["groups"] = sorted(sorted(place(index) for index in members) for members in elf["groups"])
    return parts


def object_difference(first, second, debug_added):
    """None when the objects agree; else a line saying where they part."""
    if first is None or second is None:
        if first is second:
            return None
        return "object written only %s" % ("without" if second is None else "with")
    try:
        left = canonical(read_elf(first), debug_added)
        right = canonical(read_elf(second), debug_added)
    except ElfError as error:
        return "object unreadable: %s" % error
    # What the sections hold, by name, before the sections' bytes that show it again.
    first = ["ELF header", "program headers", "symbols", "relocations", "groups"]
    parts = first + sorted((set(left) | set(right)) - set(first))
    differing = [part for part in parts if left.get(part) != right.get(part)]
    if not differing:
        return None
    part = differing[0]
    more = " (and %d more parts)" % (len(differing) - 1) if len(differing) > 1 else ""
    if part not in left or part not in right:
        return "%s only %s%s" % (part, "with" if part in right else "without", more)
    a, b = left[part], right[part]
    if isinstance(a, list) and isinstance(b, list):
        extra = [item for item in b if item not in a]
        missing = [item for item in a if item not in b]
        if extra or missing:
            said = ["+ " + str(item) for item in extra[:2]] + ["- " + str(item) for item in missing[:2]]
            return "%s differ: %s%s" % (part, "; ".join(said), more)
        return "%s in another order%s" % (part, more)
    return "%s differs%s" % (part, more)


# --- Runs -----------------------------------------------------------------------------

class Run:
    def __init__(self, status, stdout, stderr, obj):
        self.status, self.stdout, self.stderr, self.obj = status, stdout, stderr, obj


def run(vekt, source, option_set, folder, timeout):
    os.makedirs(folder)
    command = [vekt] + arguments(option_set) + ["-o", "out.o", source]
    try:
        done = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, env=dict(os.environ, LC_ALL="C"))
        status = done.returncode
        stdout, stderr = done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        status, stdout, stderr = "timeout after %gs" % timeout, b"", b""
    # Each run has its folder: its name is not part of what the run says.
    stdout = stdout.replace(folder.encode(), b"<run>")
    stderr = stderr.replace(folder.encode(), b"<run>")
    obj = os.path.join(folder, "out.o")
    return Run(status, stdout, stderr, obj if os.path.isfile(obj) else None)


def first_difference(a, b):
    lines_a, lines_b = a.decode("latin-1").splitlines(), b.decode("latin-1").splitlines()
    for index in range(max(len(lines_a), len(lines_b))):
        left = lines_a[index] if index < len(lines_a) else "(nothing)"
        right = lines_b[index] if index < len(lines_b) else "(nothing)"
        if left != right:
            return "%r becomes %r" % (left, right)
    return "differ"


def compare(base, other, what):
    """Violations of one pair of runs: status and diagnostics, and the object as `what` says
    ("debug": all but debug output; "all": all but the command line; None: not compared)."""
    found = []
    if base.status != other.status:
        found.append("exit status %s becomes %s" % (base.status, other.status))
    if base.stderr != other.stderr:
        found.append("diagnostics: %s" % first_difference(base.stderr, other.stderr))
    if base.stdout != other.stdout:
        found.append("output: %s" % first_difference(base.stdout, other.stdout))
    if what and base.status == other.status:
        difference = object_difference(base.obj, other.obj, what == "debug")
        if difference:
            found.append(difference)
    return found


def check_source(vekt, source, work, timeout):
    relative = os.path.relpath(source, ROOT)
    folder = tempfile.mkdtemp(dir=work)
    try:
        runs = {name: run(vekt, source, name, os.path.join(folder, "set%d" % index), timeout)
                for index, name in enumerate(option_sets())}
        pairs = [(mode, join(mode, "-g"), "debug") for mode in DEBUG_MODES]
        for group in GROUPS:
            pairs.append((group, join(group, "-l"), "all"))
            pairs += [(group, join(group, "--emit-locals=" + letters), None) for letters in EMIT_LETTERS]
        # A run cut short says nothing of what the option does, also when its pair was.
        violations = ["%s [%s]: %s" % (relative, name, result.status)
                      for name, result in runs.items() if isinstance(result.status, str)]
        for base, other, what in pairs:
            for found in compare(runs[base], runs[other], what):
                violations.append("%s [%s] -> [%s]: %s" % (relative, base, other, found))
        relocatable, absolute = runs[""].status, runs["-a"].status
        if relative in ABSOLUTE_REFERENCES:
            if relocatable != 0 or absolute == 0:
                violations.append("%s [] -> [-a]: exit status %s and %s, but listed as a reference that an "
                                  "absolute file refuses" % (relative, relocatable, absolute))
        elif relocatable == 0 and absolute != 0:
            violations.append("%s [] -> [-a]: exit status 0 becomes %s: %s" % (
                relative, absolute, first_difference(runs[""].stderr, runs["-a"].stderr)))
        return len(runs), violations
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def sources():
    found = []
    for folder in SOURCE_FOLDERS:
        for directory, subfolders, files in os.walk(os.path.join(ROOT, folder)):
            subfolders[:] = [name for name in subfolders if name != "node_modules"]
            found += [os.path.join(directory, name) for name in files if name.endswith((".asm", ".test"))]
    return sorted(found)


def command_line(doc):
    """The binary, the sources and the options that this check and the absolute-link check
    take from their command line."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("vekt")
    parser.add_argument("sources", nargs="*", help="default: every source of tests/ and examples/")
    parser.add_argument("--jobs", type=int, default=worker_count())
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds a run may take")
    options = parser.parse_args()
    chosen = [os.path.realpath(source) for source in options.sources] or sources()
    return os.path.realpath(options.vekt), chosen, options


def each_source(check, vekt, chosen, options, prefix):
    """check(vekt, source, work, timeout) for every source, in parallel, in a scratch folder
    of the run's own: the results in the order of the sources."""
    with tempfile.TemporaryDirectory(prefix=prefix) as work, \
            concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        jobs = [pool.submit(check, vekt, source, work, options.timeout) for source in chosen]
        return [job.result() for job in jobs]


def main():
    vekt, chosen, options = command_line(__doc__)
    stale = [name for name in ABSOLUTE_REFERENCES if not os.path.isfile(os.path.join(ROOT, name))]
    violations = ["%s: listed in ABSOLUTE_REFERENCES but not found" % name for name in stale]
    runs = 0
    for count, found in each_source(check_source, vekt, chosen, options, "output-options."):
        runs += count
        violations += found
    for violation in violations:
        print(violation)
    print("%d sources, %d runs, %d violations" % (len(chosen), runs, len(violations)))
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
