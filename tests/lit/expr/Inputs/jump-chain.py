"""Writes a source whose jump reaches its target through a chain of equates, each link
adding 2 and a part that cancels:

    TL: nop / C0 .EQU TL / Ci .EQU C(i-1)<part>+2 for i = 1 .. LINKS-1 / <jump> C(LINKS-1)

usage: jump-chain.py KIND LINKS [PART] [--every-link]
  KIND   j, jl, call, jz.a, loop, jeq or jne
  PART   the part that cancels: +EXT-EXT (default, EXT external), +U-U (U undefined
         here) or +EXT*0
  --every-link  a jump to each link right after it, not only to the last
"""
import sys

JUMPS = {
    "j": "j %s",
    "jl": "jl %s",
    "call": "call %s",
    "jz.a": "jz.a a2,%s",
    "loop": "loop a2,%s",
    "jeq": "jeq d1,d2,%s",
    "jne": "jne d1,#1,%s",
}

args = [arg for arg in sys.argv[1:] if not arg.startswith("--")]
every_link = "--every-link" in sys.argv
kind, links = args[0], int(args[1])
part = args[2] if len(args) > 2 else "+EXT-EXT"
jump = "\t" + JUMPS[kind] + "\n"
lines = ['\t.sdecl ".text",code\n', "\t.extern EXT\n", '\t.sect ".text"\n', "TL:\tnop\n", "C0 .EQU TL\n"]
for link in range(1, links):
    lines.append("C%d .EQU C%d%s+2\n" % (link, link - 1, part))
    if every_link:
        lines.append(jump % ("C%d" % link))
if not every_link:
    lines.append(jump % ("C%d" % (links - 1)))
sys.stdout.write("".join(lines))
