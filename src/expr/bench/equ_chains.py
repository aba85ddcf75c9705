#!/usr/bin/env python3
"""Time and peak memory of long chains of symbol values, for a given binary.

    src/expr/bench/equ_chains.py build/vekt
    src/expr/bench/equ_chains.py build/vekt --links 20000 --case minus-k --options "-l -Lv"
    src/expr/bench/equ_chains.py build/vekt --write DIR     # only write the sources

Sources (N links each):
  plus       s_i .EQU s_(i+1)+1, s_N .EQU 0, .word s0
  global     the same with .GLOBAL s0 in place of .word s0
  extern     S0 .EQU ext (an .EXTERN), S_i .EQU S_(i-1)+1, .word S_N
  label      s_i .EQU s_(i+1)+1, s_N .EQU lab (a label), .word s0
  alias      a_i .ALIAS a_(i+1), a_N a label, .word a0
  minus-k    k .EQU 1, s_i .EQU s_(i+1)-k, s_N .EQU 0, .word s0
  minus-1    s_i .EQU s_(i+1)-1, s_N .EQU 0, .word s0
  minus-lab  s_i .EQU lab2-s_(i+1), s_N .EQU lab (labels lab, lab2), .word s0
  cycle      s_i .EQU s_(i+1)+1, s_(N-1) .EQU s0+1: no value
  set-label  a .SET counter over a label, updated N times and used after each update:
             base: .word 0, P .SET base, then N times P .SET P+4 and .word P; the value
             stays base plus a number (it used to deepen, E110 at the 256th update)
  set-number the same counter over a number (P .SET 0), which never deepened: the
             cost of the updates and the words alone, beside set-label
  set-sum    the counter over an equate that is no number of its own: SZ .EQU L2-L,
             P .SET base, N times P .SET P+SZ, .word P
  set-terms  a .SET counter adding a different distance at each update, a size table:
             N functions f_i: nop, jeq d15,#0,f_i_e, add (every 7th with 40 bytes of
             .space, so that its jump relaxes), f_i_e: ret; then TOTAL .SET 0, N times
             TOTAL .SET TOTAL+(f_i_e-f_i), .word TOTAL (it used to deepen, E110 at the
             255th update)
  weak-sum   N defined weak labels W_i summed by a chain: E0 .EQU W0,
             E_i .EQU E_(i-1)+W_i, .word E_(N-1) (E139: no record carries them);
             run with --links 1000 --links 2000 ... --links 16000, the time per term
             (the last column) should stay flat
  weak-dist  a weak distance at every link, used at every link: E_i .EQU
             E_(i-1)+V_i-W_i over weak labels W_i, V_i, each link followed by .word E_i
  jump-nonlinear-pair
             a jump at every link of a chain whose links add a pair that is no sum of
             terms and cancels: C_i .EQU C_(i-1)+@his(PL)-@his(PL)+4, j C_i+2, C0 a
             label of the code section, PL a label of a section placed at an address
  weak-WHERE-PAIR-USE
             the same chain over weak labels in .text (same), in another section
             (other) or in another section placed at an address (placed), each link
             adding V_i-W_i of two weak labels (weak) or W_i-A_i of a weak and a plain
             label (plain), used by a word beside it (word), a word in a third section
             (data) or a jump (jump); the time per link should stay flat

Chains used at every link (--every-link; N links, and N independent 3-link chains used
the same way, each beside the same shape for the GNU assembler in x86 .equ/.long form):
  word       E0 .EQU lab, E_k .EQU E_(k-1)+4, each link followed by .word E_k
  word-lab   the same with .word E_k-lab
  lab2-word  the same with .word lab2-E_k
  j          in a code section, j E_k
  jne        jne d15,#1,E_k
  movh       movh.a a2,#@his(E_k)
  set        cnt .SET cnt+1 before each link, .word E_k+cnt
  cycle      E_k .EQU E_(k+1)+1, the last naming E0, each link followed by .word E_k
             (N cycles of 3 links beside it): no value, one E139 per use up to the
             error limit; the walk that finds the cycle should cost what a chain does
A 3-link chain of a code shape starts at a label of its own before it, so that its
jumps reach as far as those of the long chain.

Each source runs under every option set given (default: none, -g, "-l -Lv",
--emit-locals=e); the script prints wall seconds and peak KB from /usr/bin/time
-f '%e s %M KB' and the exit status. A benchmark to read, not a test: the figures
vary with the machine and its load. A run that passes --timeout seconds is stopped.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HEADER = ' .sdecl ".data.a",data\n .sect ".data.a"\n'


def plus(n):
    return HEADER + " .word s0\n" + "".join("s%d .EQU s%d+1\n" % (i, i + 1) for i in range(n)) + "s%d .EQU 0\n" % n


def global_(n):
    return HEADER + " .GLOBAL s0\n" + "".join("s%d .EQU s%d+1\n" % (i, i + 1) for i in range(n)) + "s%d .EQU 0\n" % n


def extern(n):
    return (HEADER + " .EXTERN ext\nS0 .EQU ext\n" + "".join("S%d .EQU S%d+1\n" % (i, i - 1) for i in range(1, n + 1))
            + " .word S%d\n" % n)


def label(n):
    return (HEADER + "lab: .word 0\n .word s0\n" + "".join("s%d .EQU s%d+1\n" % (i, i + 1) for i in range(n))
            + "s%d .EQU lab\n" % n)


def alias(n):
    return (HEADER + " .word 0\na%d: .word 0\n" % n + "".join("a%d .ALIAS a%d\n" % (i, i + 1) for i in range(n))
            + " .word a0\n")


def minus_k(n):
    return (HEADER + "k .EQU 1\n .word s0\n" + "".join("s%d .EQU s%d-k\n" % (i, i + 1) for i in range(n))
            + "s%d .EQU 0\n" % n)


def minus_1(n):
    return HEADER + " .word s0\n" + "".join("s%d .EQU s%d-1\n" % (i, i + 1) for i in range(n)) + "s%d .EQU 0\n" % n


def minus_lab(n):
    return (HEADER + "lab: .word 0\nlab2: .word 0\n .word s0\n"
            + "".join("s%d .EQU lab2-s%d\n" % (i, i + 1) for i in range(n)) + "s%d .EQU lab\n" % n)


def set_label(n):
    return HEADER + "base: .word 0\nP .SET base\n" + "P .SET P+4\n .word P\n" * n


def set_number(n):
    return HEADER + "base: .word 0\nP .SET 0\n" + "P .SET P+4\n .word P\n" * n


def set_sum(n):
    return (' .sdecl ".text",code\n .sect ".text"\nbase: nop\nL: nop\nL2: nop\nSZ .EQU L2-L\nP .SET base\n'
            + "P .SET P+SZ\n" * n + " .word P\n")


def set_terms(n):
    return (' .sdecl ".text",code\n .sect ".text"\n'
            + "".join("f%d: nop\n jeq d15,#0,f%d_e\n add d1,d2,d3\n%sf%d_e: ret\n"
                      % (i, i, " .space 40\n" if i % 7 == 0 else "", i) for i in range(n))
            + ' .sdecl ".data",data\n .sect ".data"\nTOTAL .SET 0\n'
            + "".join("TOTAL .SET TOTAL+(f%d_e-f%d)\n" % (i, i) for i in range(n)) + " .word TOTAL\n")


def weak_sum(n):
    return (' .sdecl ".text",code\n .sect ".text"\n' + "".join(" .weak W%d\n" % i for i in range(n))
            + "".join("W%d: nop\n" % i for i in range(n)) + "E0 .EQU W0\n"
            + "".join("E%d .EQU E%d+W%d\n" % (i, i - 1, i) for i in range(1, n)) + " .word E%d\n" % (n - 1))


def weak_dist(n):
    return (' .sdecl ".text",code\n .sect ".text"\nbase: nop\nE0 .EQU base\n'
            + "".join(" .weak W%d,V%d\nW%d: nop\nV%d: nop\nE%d .EQU E%d+V%d-W%d\n .word E%d\n"
                      % (i, i, i, i, i, i - 1, i, i, i) for i in range(1, n)))


def jump_nonlinear_pair(n):
    return (' .sdecl ".dp",data AT 0x90000000\n .sect ".dp"\nPL: .word 0\n .sdecl ".text",code\n'
            ' .sect ".text"\nTL: nop\nC0 .EQU TL\n'
            + "".join("C%d .EQU C%d+@his(PL)-@his(PL)+4\n j C%d+2\n" % (i, i - 1, i) for i in range(1, n + 1)))


def weak_chain(where, pair, use):
    """A chain in .text whose links each add a weak distance: E_i .EQU E_(i-1)+V_i-W_i
    over weak labels V_i, W_i (pair "weak"), or E_i .EQU E_(i-1)+W_i-A_i with A_i a plain
    label beside the weak W_i (pair "plain"); the labels lie in .text ("same"), in
    another section ("other") or in another section placed at an address ("placed"); each
    link is used by a word in .text, a word in a third section ("data") or a jump."""
    def source(n):
        decl = {"same": "", "other": ' .sdecl ".tw",code\n',
                "placed": ' .sdecl ".tw",code AT 0x80001000\n'}[where]
        labels = []
        for i in range(1, n):
            if pair == "weak":
                labels.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
            else:
                labels.append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
        step = "V%d-W%d" if pair == "weak" else "W%d-A%d"
        out = [' .sdecl ".text",code\n', decl, ' .sdecl ".d",data\n']
        if where != "same":
            out += [' .sect ".tw"\n'] + labels
        out.append(' .sect ".text"\nbase: nop\nE0 .EQU base\n')
        for i in range(1, n):
            if where == "same":
                out.append(labels[i - 1])
            out.append("E%d .EQU E%d+%s\n" % (i, i - 1, step % (i, i)))
            if use == "word":
                out.append(" .word E%d\n" % i)
            elif use == "jump":
                out.append(" j E%d\n" % i)
            else:
                out.append(' .sect ".d"\n .word E%d\n .sect ".text"\n' % i)
        return "".join(out)
    return source


def cycle(n):
    return HEADER + " .word 0\n" + "".join("s%d .EQU s%d+1\n" % (i, (i + 1) % n) for i in range(n))


USES = {
    # shape: (code section, vekt use, x86 use)
    "word": (False, " .word E%s\n", "\t.long E%s\n"),
    "word-lab": (False, " .word E%s-lab\n", "\t.long E%s-lab\n"),
    "lab2-word": (False, " .word lab2-E%s\n", "\t.long lab2-E%s\n"),
    "j": (True, " j E%s\n", "\tjmp E%s\n"),
    "jne": (True, " jne d15,#1,E%s\n", "\tjne E%s\n"),
    "movh": (True, " movh.a a2,#@his(E%s)\n", "\tmovl $E%s, %%eax\n"),
    "set": (False, " .word E%s+cnt\n", "\t.long E%s+cnt\n"),
    "cycle": (False, " .word E%s\n", "\t.long E%s\n"),
}


def every_link(shape, n, chain_links):
    """A chain of n links used at every link (chain_links 0), or n chains of chain_links
    links each; the vekt source and the x86 source."""
    code, use, use_x86 = USES[shape]
    if code:
        head = ' .sdecl ".text.a",code\n .sect ".text.a"\nlab: nop\nlab2: nop\n'
        head_x86 = ".text\nlab: nop\nlab2: nop\n"
    else:
        head = HEADER + "lab: .word 0\nlab2: .word 0\n"
        head_x86 = ".data\nlab: .long 0\nlab2: .long 0\n"
    if shape == "set":
        head += "cnt .SET 0\n"
        head_x86 += "cnt = 0\n"
    out, out_x86 = [head], [head_x86]

    def link(name, value):
        if shape == "set":
            out.append("cnt .SET cnt+1\n")
            out_x86.append("cnt = cnt+1\n")
        out.append("E%s .EQU %s\n" % (name, value) + use % name)
        out_x86.append(".equ E%s, %s\n" % (name, value) + use_x86 % name)

    if shape == "cycle":
        size = n if chain_links == 0 else chain_links
        for c in range(1 if chain_links == 0 else n):
            prefix = "" if chain_links == 0 else "%d_" % c
            for k in range(size):
                link("%s%d" % (prefix, k), "E%s%d+1" % (prefix, (k + 1) % size))
    elif chain_links == 0:
        link("0", "lab")
        for k in range(1, n):
            link("%d" % k, "E%d+4" % (k - 1))
    else:
        for c in range(n):
            root = "lab"
            if code:
                out.append("L%d:\n" % c)
                out_x86.append("L%d:\n" % c)
                root = "L%d" % c
            link("%d_0" % c, root)
            for k in range(1, chain_links):
                link("%d_%d" % (c, k), "E%d_%d+4" % (c, k - 1))
    return "".join(out), "".join(out_x86)


def timed(command, cwd, timeout):
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, cwd=cwd, capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None, "timeout"
    seconds, kilobytes = done.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes), done.returncode


def compare_every_link(binary, shapes, n, timeout, options):
    print("%-10s %8s  %-22s %-22s %-22s %-22s %s" % ("shape", "links", "vekt chain", "vekt 3-link chains",
                                                    "GNU as chain", "GNU as 3-link", "chain/3-link"))
    with tempfile.TemporaryDirectory() as work:
        for shape in shapes:
            row = []
            for chain_links in (0, 3):
                source, source_x86 = every_link(shape, n, chain_links)
                with open(os.path.join(work, "s.asm"), "w") as out:
                    out.write(source)
                with open(os.path.join(work, "s.s"), "w") as out:
                    out.write(source_x86)
                row.append(timed([binary] + options.split() + ["s.asm", "-o", "s.o"], work, timeout))
                row.append(timed(["as", "-o", "x.o", "s.s"], work, timeout))
            text = ["%.2f s %6d KB st %s" % figures if figures[0] is not None else "more than %d s" % timeout
                    for figures in (row[0], row[2], row[1], row[3])]
            ratio = row[0][0] / row[2][0] if row[0][0] and row[2][0] else float("nan")
            print("%-10s %8d  %-22s %-22s %-22s %-22s %.2f" % (shape, n, text[0], text[1], text[2], text[3], ratio),
                  flush=True)


CASES = {"plus": plus, "global": global_, "extern": extern, "label": label, "alias": alias,
         "minus-k": minus_k, "minus-1": minus_1, "minus-lab": minus_lab, "cycle": cycle,
         "set-label": set_label, "set-number": set_number, "set-sum": set_sum, "weak-sum": weak_sum,
         "weak-dist": weak_dist, "jump-nonlinear-pair": jump_nonlinear_pair}
for _where in ("same", "other", "placed"):
    for _pair in ("weak", "plain"):
        for _use in ("word", "data", "jump"):
            CASES["weak-%s-%s-%s" % (_where, _pair, _use)] = weak_chain(_where, _pair, _use)
CASES["set-terms"] = set_terms
OPTIONS = ["", "-g", "-l -Lv", "--emit-locals=e"]


def run(binary, source, options, timeout, cwd):
    command = ["/usr/bin/time", "-f", "%e s %M KB", binary] + options.split() + [source, "-o", "out.o"]
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "more than %d s" % timeout
    figures = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "?"
    return "%s, status %d" % (figures, done.returncode)


def per_link(result, n):
    """Microseconds per link of the wall time in a run's figures."""
    try:
        return "%8.2f us/link" % (float(result.split(" s ")[0]) * 1e6 / n)
    except ValueError:
        return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--links", type=int, action="append", help="chain length (repeatable; default 20000)")
    parser.add_argument("--case", action="append", choices=sorted(CASES), help="source (repeatable; default all)")
    parser.add_argument("--options", action="append", help="option set (repeatable; default four sets)")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--write", metavar="DIR", help="write the sources into DIR and stop")
    parser.add_argument("--every-link", action="append", choices=sorted(USES) + ["all"], nargs="?", const="all",
                        help="chains used at every link against 3-link chains and the GNU assembler "
                             "(repeatable; default all shapes)")
    args = parser.parse_args()
    if args.every_link:
        if not args.binary:
            parser.error("a binary to measure is needed")
        shapes = list(USES) if "all" in args.every_link else args.every_link
        for n in args.links or [100000]:
            compare_every_link(os.path.abspath(args.binary), shapes, n, args.timeout, " ".join(args.options or []))
        return 0
    links = args.links or [20000]
    cases = args.case or list(CASES)
    option_sets = args.options if args.options is not None else OPTIONS
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for name in cases:
            for n in links:
                with open(os.path.join(args.write, "%s-%d.asm" % (name, n)), "w") as out:
                    out.write(CASES[name](n))
        return 0
    if not args.binary:
        parser.error("a binary to measure is needed")
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as work:
        for name in cases:
            for n in links:
                source = "%s-%d.asm" % (name, n)
                with open(os.path.join(work, source), "w") as out:
                    out.write(CASES[name](n))
                for options in option_sets:
                    result = run(binary, source, options, args.timeout, work)
                    print("%-10s %7d %-16s %s %s" % (name, n, options or "(none)", result, per_link(result, n)),
                          flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
