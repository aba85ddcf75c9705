"""Chains whose links are drawn at random from the chain benchmark's table of link kinds,
each link used by a word beside it, a word in a third section, a jump or a movh/addi
pair (equ_chains.py mix-SEED, and each kind alone): every use must assemble as the same
use written with the value the chain comes to, base plus a number: the same status,
section bytes and relocation records.

    mixed-chain-rows.py VEKT BENCH_SCRIPT WORKDIR LINKS SEEDS
"""
import importlib.util
import os
import subprocess
import sys

vekt, bench, work, links, seeds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
os.makedirs(work, exist_ok=True)
spec = importlib.util.spec_from_file_location("equ_chains", bench)
chains = importlib.util.module_from_spec(spec)
spec.loader.exec_module(chains)

rows = [("mix-%d" % seed, seed, None, None) for seed in range(1, seeds + 1)]
rows += [("alone-" + kind, 0, [kind], chains.USE_KINDS) for kind in chains.LINK_KINDS]


def outcome(name, text):
    with open(os.path.join(work, name + ".asm"), "w") as out:
        out.write(text)
    run = subprocess.run([vekt, name + ".asm", "-o", name + ".o"], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        return "status %d: %s" % (run.returncode, run.stderr)
    dump = subprocess.run(["llvm-readelf", "-r", "-x", ".text", "-x", ".d", name + ".o"], cwd=work,
                          capture_output=True, text=True).stdout
    # Offsets of the relocation sections differ with the symbol table, not with the uses.
    return "\n".join(line for line in dump.splitlines() if "at offset" not in line)


differ = 0
for name, seed, kinds, uses in rows:
    chained = outcome(name, chains.mixed_chain(links, seed, kinds, uses))
    expected = outcome(name + "-written", chains.mixed_chain(links, seed, kinds, uses, written=True))
    if chained != expected or chained.startswith("status"):
        differ += 1
        print("differs: %s\n%s\n---\n%s" % (name, chained[:2000], expected[:2000]))
print("%d cases, %d differ" % (len(rows), differ))
