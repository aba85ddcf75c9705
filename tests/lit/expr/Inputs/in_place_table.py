"""What the tables of values written in place share: assembling the two sources of a
case side by side, running the cases in parallel and printing those that differ.

A case gives a label and two source texts, the second with the value written in place;
each is assembled as case.asm in a folder of its own, so that the objects' symbols name
one source file, and `outcome(path)` says what the run gave (a list of texts)."""
import concurrent.futures
import importlib.util
import os
import re
import shutil
import subprocess

TOOLS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools")


def load_tool(name):
    """A checking program of tests/tools, as a module."""
    spec = importlib.util.spec_from_file_location(name.replace("-", "_")[:-3], os.path.join(TOOLS, name))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


elf_reader = load_tool("check-output-options.py")


def assemble(vekt, path, options, dump_options, keep):
    """Status, diagnostics and the readelf lines `keep` takes of the object."""
    obj = path[:-4] + ".o"
    if os.path.exists(obj):
        os.remove(obj)
    run = subprocess.run([vekt, *options, path, "-o", obj], capture_output=True, text=True)
    diagnostics = re.sub(r'\["[^"]*"', '["src"', run.stderr)
    result = ["status %d" % run.returncode, diagnostics]
    if os.path.exists(obj):
        # The binutils reader starts in a tenth of the time of LLVM's, and a table runs
        # it thousands of times; both sides of a case are read alike.
        dump = subprocess.run(["readelf", "-W", *dump_options, obj], capture_output=True, text=True).stdout
        result.append("\n".join(keep(dump.splitlines())))
    return result


def symbol_row(elf, symbol):
    """A symbol as its table shows it, by names rather than indices."""
    kind, binding = symbol["info"] & 0xF, symbol["info"] >> 4
    home = elf_reader.SPECIAL_INDEX.get(symbol["shndx"])
    if home is None:
        home = elf["by_index"][symbol["shndx"]]["name"] if symbol["shndx"] in elf["by_index"] else "?"
    name = symbol["name"] or (home if kind == 3 else "")
    return "%s %s %s other=0x%x in %s value=0x%x size=%d" % (
        name, elf_reader.SYMBOL_TYPES.get(kind, kind), elf_reader.SYMBOL_BINDINGS.get(binding, binding),
        symbol["other"], home, symbol["value"], symbol["size"])


def assemble_object(vekt, path, options, symbols=None, leave_out=()):
    """Status, diagnostics and what the object holds, read here rather than by a reader
    run per object: with `symbols` (names) only their rows; else every loaded section's
    address and bytes, every relocation record with its symbol named, and the symbol
    rows but files' and those named in `leave_out`. The object of a run with errors is
    kept, so that each use is compared."""
    obj = path[:-4] + ".o"
    if os.path.exists(obj):
        os.remove(obj)
    run = subprocess.run([vekt, *options, "--keep-output-files", path, "-o", obj], capture_output=True, text=True)
    diagnostics = re.sub(r'\["[^"]*"', '["src"', run.stderr)
    result = ["status %d" % run.returncode, diagnostics]
    if not os.path.exists(obj):
        return result
    elf = elf_reader.read_elf(obj)
    if symbols is not None:
        return result + [symbol_row(elf, symbol) for symbol in elf["symbols"] if symbol["name"] in symbols]
    for section in elf["sections"]:
        if section["flags"] & 0x2:
            result.append("%s at 0x%x: %s" % (section["name"], section["addr"], section["data"].hex()))
    for target, offset, kind, index, addend in elf["relocations"]:
        symbol = elf["symbols"][index] if index < len(elf["symbols"]) else None
        named = symbol_row(elf, symbol).split(" ")[0] if symbol else "symbol %d" % index
        result.append("record %s+0x%x type %d: %s %+d" % (elf["by_index"][target]["name"], offset, kind, named, addend))
    result += [symbol_row(elf, symbol) for symbol in elf["symbols"][1:]
               if symbol["info"] & 0xF != 4 and symbol["name"] not in leave_out]
    return result


def compare_pair(work, number, label, texts, kinds, outcome):
    """'' when both sources give the same, else the report of the difference."""
    results = []
    for text, kind in zip(texts, kinds):
        folder = os.path.join(work, str(number), kind.replace(" ", "-"))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "case.asm")
        with open(path, "w") as out:
            out.write(text)
        results.append(outcome(path))
    shutil.rmtree(os.path.join(work, str(number)))
    if results[0] == results[1]:
        return ""
    # Only the lines that one side has and the other has not, each side's in its order.
    lines = ["\n".join(result).splitlines() for result in results]
    report = ["differs: " + label]
    for own, other, kind in ((lines[0], lines[1], kinds[0]), (lines[1], lines[0], kinds[1])):
        report.append("  " + kind + ": " + "\n    ".join(line for line in own if line not in other))
    return "\n".join(report)


def compare_counter(vekt, work, number, label, texts, options, names):
    """compare_pair of a .SET counter's source and its .EQU chain's, as objects with the
    symbols `names` left out; with the counter's outcome (assemble_object)."""
    outcomes = []

    def outcome(path):
        result = assemble_object(vekt, path, options, leave_out=names)
        outcomes.append(result)
        return result

    report = compare_pair(work, number, label, texts, ("set", "equ"), outcome)
    return report, outcomes[0]


def run_table(cases, compare):
    """Runs compare(number, case) for every case (None: the case does not apply) and
    prints the reports and the count."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, elf_reader.worker_count())) as pool:
        reports = list(pool.map(compare, range(len(cases)), cases))
    differ = 0
    for report in reports:
        if report:
            differ += 1
            print(report)
    print("%d cases, %d differ" % (sum(1 for report in reports if report is not None), differ))
