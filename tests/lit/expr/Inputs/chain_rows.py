"""What the tables of chain rows share: assembling a row's source in the work folder and
comparing what its uses assemble to with the same uses written as the chain's value."""
import subprocess


def outcome(vekt, work, name):
    """The status and diagnostics of a failed run, else the object's .text and .d bytes and
    its relocation records."""
    run = subprocess.run([vekt, name + ".asm", "-o", name + ".o"], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        return "status %d: %s" % (run.returncode, run.stderr)
    dump = subprocess.run(["llvm-readelf", "-r", "-x", ".text", "-x", ".d", name + ".o"], cwd=work,
                          capture_output=True, text=True).stdout
    # Offsets of the relocation sections differ with the symbol table, not with the uses.
    return "\n".join(line for line in dump.splitlines() if "at offset" not in line)


def differs(label, chained, expected):
    """Whether the row differs from its written form (or fails on both), printing both
    outcomes if so."""
    if chained != expected or chained.startswith("status"):
        print("differs: %s\n%s\n---\n%s" % (label, chained[:2000], expected[:2000]))
        return True
    return False
