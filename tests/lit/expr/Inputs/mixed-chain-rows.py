"""Chains whose links are drawn at random from the chain benchmark's table of link kinds,
each link used by a word beside it, a word in a third section, a jump or a movh/addi
pair (equ_chains.py mix-SEED, and each kind alone; snapmix-SEED, whose links may also
add the value another chain or a counter has come to, for half as many seeds, and each
such kind alone): every use must assemble as the same
use written with the value the chain comes to, base plus a number: the same status,
section bytes and relocation records.

    mixed-chain-rows.py VEKT BENCH_SCRIPT WORKDIR LINKS SEEDS
"""
import importlib.util
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from chain_rows import differs, outcome  # noqa: E402

vekt, bench, work, links, seeds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
os.makedirs(work, exist_ok=True)
spec = importlib.util.spec_from_file_location("equ_chains", bench)
chains = importlib.util.module_from_spec(spec)
spec.loader.exec_module(chains)

rows = [("mix-%d" % seed, seed, None, None, False) for seed in range(1, seeds + 1)]
rows += [("alone-" + kind, 0, [kind], chains.USE_KINDS, False) for kind in chains.LINK_KINDS]
# Links that add the value another chain or a counter has come to, among the others and
# alone.
rows += [("snapmix-%d" % seed, seed, None, None, True) for seed in range(1, seeds // 2 + 1)]
rows += [("alone-" + kind, 0, [kind], chains.USE_KINDS, True) for kind in chains.SNAPSHOT_KINDS]


def assembled(name, text):
    """What the text assembles to as NAME.asm in the work folder."""
    with open(os.path.join(work, name + ".asm"), "w") as out:
        out.write(text)
    return outcome(vekt, work, name)


differ = 0
for name, seed, kinds, uses, snapshots in rows:
    chained = assembled(name, chains.mixed_chain(links, seed, kinds, uses, snapshots=snapshots))
    expected = assembled(name + "-written", chains.mixed_chain(links, seed, kinds, uses, written=True,
                                                               snapshots=snapshots))
    differ += differs(name, chained, expected)
print("%d cases, %d differ" % (len(rows), differ))
