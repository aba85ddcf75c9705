"""Chains in .text whose links each add the distance of two labels of which one or both
are weak, the labels lying in .text, in another section or in another section placed
at an address, each link used by a word beside it, a word in a third section or a jump
(the weak-* rows of the chain benchmark). Each use must assemble as the same use
written with the value the chain comes to (base plus or minus two per link): the same
status, section bytes and relocation records. Past 32 links a use reads the weak rule's
sums kept with the chain's terms.

    weak-chain-rows.py VEKT BENCH_SCRIPT WORKDIR LINKS
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from chain_rows import differs, outcome  # noqa: E402

vekt, bench, work, links = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
os.makedirs(work, exist_ok=True)
rows = ["weak-%s-%s-%s" % (where, pair, use) for where in ("same", "other", "placed")
        for pair in ("weak", "plain") for use in ("word", "data", "jump")]
subprocess.run([sys.executable, bench, "--write", work, "--links", str(links)] +
               [arg for row in rows for arg in ("--case", row)], check=True, stdout=subprocess.DEVNULL)


def written(row, text):
    """The source with each use of link i written as the value the chain comes to."""
    plain = "-plain-" in row

    def value(match):
        link = int(match.group(2))
        if row.startswith("weak-same-plain") and link == 1:
            # base + W1 - A1 takes W1 once against no other label of its section (base
            # and A1 cancel): W1 stays a reference of its own, as W1-4.
            return match.group(1) + "W1-4"
        return match.group(1) + "base%+d" % (-2 * link if plain else 2 * link)
    return re.sub(r"^( (?:\.word|j) )E(\d+)$", value, text, flags=re.M)


cases = differ = 0
for row in rows:
    name = "%s-%d" % (row, links)
    with open(os.path.join(work, name + ".asm")) as source:
        text = source.read()
    with open(os.path.join(work, name + "-written.asm"), "w") as out:
        out.write(written(row, text))
    chained, expected = outcome(vekt, work, name), outcome(vekt, work, name + "-written")
    cases += 1
    differ += differs(row, chained, expected)
print("%d cases, %d differ" % (cases, differ))
