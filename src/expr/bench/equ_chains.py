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

  mix-SEED   a chain of N links each drawn, by the seed, from a table of link kinds and
             used by a use drawn from a table of uses (--mix-seed SEED, repeatable;
             the seed also picks which kinds and uses the chain draws from); see
             LINK_KINDS and USE_KINDS below. tests/unit/expr/mixed_chain_work_test.cpp
             counts the work of these sources (it runs this script with --write)
  alone-KIND every link of kind KIND, its uses drawn from all four (seed 0)
  set-counter-plain, set-counter-weak, set-counter-weak-once, set-counter-placed-mix,
  set-counter-product, set-counter-far-jump, set-counter-star
             .SET counters over terms of another section: T .SET TL, N times
             T .SET T+B_i-A_i over plain labels (plain), T .SET T+V_i-W_i over weak
             pairs (weak; -once with one .word T at the end), weak pairs of a placed
             section alternating with a weak label less a plain one (placed-mix),
             weak pairs alternating with +(L2-L1)*2 (product), each update used by
             .word T; far-jump: P .SET base, N times P .SET P+V_i-W_i, then
             jeq d0,#3,P, 40000 bytes and the same jump again; star: T .SET *-*,
             N times T .SET T+1, .word T

Families named by their dimensions (--case NAME, or --group GROUP for a family's grid;
none of them runs by default):
  snap-ROUTE-PAIR-USE[-SECTIONS]
             links that add another chain's value or a counter's: over labels of .tw
             from TB on, F_i .EQU F_(i-1)+STEP (ROUTE equ) or T .SET T+STEP (ROUTE set),
             beside E_i .EQU E_(i-1)+(F_i-TB) or E_i .EQU E_(i-1)+(T-TB); STEP a weak
             pair V_i-W_i (PAIR weak), weak less plain W_i-A_i (plain) or 1 (one); a
             .word E_i at each link (USE each) or one at the end (end); with SECTIONS
             (a number, or "all": one a link), link i's labels in section
             .tw(i mod SECTIONS)  [group snapshot]
  sect-KIND-USE-SECTIONS[-xEXTERNALS][-pSTEPS]
             links spread round-robin over SECTIONS sections (a number, or "all": one
             a link), declared and filled before the chain in .d; KIND weak (E_i .EQU
             E_(i-1)+V_i-W_i, a weak pair of code section i), weakplain (+W_i-A_i),
             plain (+B_i-A_i), placed (data sections placed at addresses, P_i: .word 0,
             +P_i less P_i's address) or handler (a size counter over weak handlers:
             .weak H_i / H_i: nop / ret / HE_i: in .text.h_k, T .SET T+(HE_i-H_i));
             used as above; the chain starts at 0, X or X+Y (EXTERNALS 0, 1, 2; two
             externals give E139 at each use); with STEPS, each link adds that many
             steps, each over labels of its own, the sections spread over the steps
             [groups sections, externals, steps]
  ask-USE-SECTIONS[-START]
             one value asked for from SECTIONS sections: S0 .EQU "ab" (START s, the
             default), 0, X or X+Y (START 0, 1, 2), S_i .EQU S_(i-1) in section
             .t(i mod SECTIONS), used there by mov d2,#S_i (USE mov, code sections) or
             .word S_i (word, data sections)  [group asking]
  snapmix-SEED
             a mixed chain drawn from LINK_KINDS and SNAPSHOT_KINDS (links that add
             another chain's or a counter's value; see mixed_chain)  [group snapmix]
  alone-SNAPSHOTKIND
             every link of that snapshot kind, its uses drawn from all four  [group
             snapshot]
  back-WHICH
             links that bring back an earlier link's section: F_i .EQU F_(i-1)+V_i-W_i
             (a weak pair of a new section .s_i each link) beside
             E_i .EQU E_(i-1)+(F_i-TB)+(A_k-A_(k-1)), A_k a plain label of .s_k, with
             k = i-1 (WHICH prev) or, at even links, i/2 (half), E0 .EQU A0, a .word
             E_i at each link; own: snapshots that bring back the chain's own term in
             their section, E0 .EQU P0 (a plain label of .tw), F_i .EQU F_(i-1)-W_i+V_i,
             E_i .EQU E_(i-1)+(F_i-TB), a .word E_i at each link; lag: the same
             adding (F_i-TB)+(F_(i-3)-TB) at each link; plain: own, each link of F
             adding -U_i+Q_i too (a weak label less a plain one); turn: own, the
             pairs +V_i-W_i at odd links; twice: own, adding 2*(F_i-TB) at even
             links; halflag: half, adding (F_(i-3)-TB) too; count: halflag, each
             section .s_m brought back by T*G_m+(1-T)*Y_m (G_m global, Y_m weak, T
             the snapshots reaching V_m and W_m), so that the term comes to 0 only at
             the exact count, and taken out at the next; split: count with each
             section's labels over two links of F (-W_m+B_m, +V_m-Z_m), E_i adding
             F_(2i) and F_(2i-5), which ends between them  [group back]
  runmix-SEED
             a random mix of snapshot links over .tw: F's links add weak pairs in
             either order, a pair of a new section, a weak label less a plain one;
             E's add F's latest snapshot, an earlier one, one taken away or twice,
             another chain's, sections brought back and stray pairs; odd seeds start
             from a label of .tw, even ones from another section's  [group runmix]
  turnmix-SEED
             E adds F's latest snapshot or an earlier one, taken away and added
             in turn (factors drawn from steps that alternate or drift), a stray
             pair, or nothing; F's links add weak pairs of .tw in either order or
             a pair of .s beside; X_i .EQU E_(i-1)-F_i at 5% of links goes on
             from E's value beside it; turnrun-SEED: the same where E adds F's
             latest snapshot at every link, and no X  [group turnmix]
  straymix-SEED
             E adds F's latest snapshot (factors that keep one way or turn), or
             the pair F_i adds taken as many times as the last snapshot (in F's
             order, or the other), a pair E holds already or of .s, or nothing;
             F's pairs come in either order  [group straymix]
  ways-WHICH E0 .EQU P0 (a plain label of .tw), F_i .EQU F_(i-1)+V_i-W_i (a weak
             pair of .tw), G_i .EQU G_(i-1)+W_i-V_i (the same pairs the other way),
             a .word E_i at each link; E_i adds (F_i-TB) at each link (one), taken
             away at odd links (both: the labels cancel and come back at every
             link), (G_i-GB) at odd links (other), the pair +V_i-W_i alone at odd
             links (stray); the snapshot taken away and added in turn at links
             1 and 4 of every six, the pair alone at the others, taken as the
             last snapshot is (turnpair)  [group ways]
  CASE-named, CASE-local
             a case above whose chain starts from P0, a plain label of .tw, with P0
             made global (named: a record names it where the term never came to 0, so
             each word asks which label brings the term back) or local (the record
             names .tw either way)  [group named]
  chains-K   E's links add the latest snapshot of one of K chains F^k, picked at
             random (seeded): F^k starts at TB and two weak pairs of .tw of its
             own, and its links add a weak pair of .tw or, at every third, a pair
             of a new section .s_i; E brings back such a section (+(A_b-A_at)) at
             30% of its links; a .word E_i at 60%  [group chains]
  chains-K-shared
             the same with every chain started at one value BASE (TB and up to
             eight weak pairs) and a pair of its own: the chains share their
             first terms, each the nodes above them its own  [group chains]

--table prints one row per case and option set with the microseconds of processor
time and of wall time and the bytes of peak memory per link at each --links size
(processor/wall us, bytes); a case that passes --timeout at one size is not run at the
larger ones. Given several binaries, --table runs each case on each, side by side, with
each binary's wall time and peak memory over the first's:
    equ_chains.py --table build/vekt old/vekt --group snapshot --links 1000 --links 4000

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
import random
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


class SplitMix:
    """The random numbers of the mixed chains (splitmix64): a seed draws the same source
    on every machine."""
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def below(self, bound):
        return self.next() % bound


# Where the labels of a link's pair lie: the chain's section, another one, one placed at
# an address, a third one.
PLACES = (("same", ".text"), ("other", ".tw"), ("placed", ".tp"), ("third", ".tu"))
# What a link's pair is: two weak labels (V_i - W_i), a weak label less a plain one
# (W_i - A_i), a plain label less a weak one (A_i - W_i), two plain labels (B_i - A_i).
PAIRS = ("weak-pair", "weak-plain", "plain-weak", "plain-pair")
LINK_KINDS = (["%s-%s" % (pair, place) for pair in PAIRS for place, _ in PLACES]
              + ["number", "ext-ext", "his-his", "los-los", "alias", "set"])
USE_KINDS = ("word", "data", "jump", "movh")
# Links that add the value another chain or a counter has come to (mixed_chain's
# `snapshots`); kept out of LINK_KINDS, so that a seed draws what it always drew.
SNAPSHOT_KINDS = ["snap-equ", "snap-set", "snap-plain", "snap-two"]


def mixed_chain(n, seed, kinds=None, uses=None, written=False, snapshots=False, drawn=None):
    """A chain in .text, E0 .EQU base, then n links E_i, each drawn from `kinds` (by the
    seed, from a subset of LINK_KINDS it draws first when none are given) and used after
    it by one of `uses` (likewise): a word beside it, a word in a third section, a jump
    or a movh/addi pair.

    A link of a pair adds the pair's distance to E_(i-1); number adds 2, 4 or 6;
    ext-ext adds X_j-X_j of an external; his-his and los-los add @his(PH)-@his(PH) or
    @los(PH)-@los(PH) of a label of the placed section; alias is E_i .ALIAS E_(i-1); set
    is E_i .SET E_(i-1)+2. Every use is base plus a number, one record: the net weak
    coefficient of .text (labels of .text weak minus plain, or plain minus weak) never
    stays at 1, where the weak labels would be references of their own, so a link that
    would leave it there adds a second pair of its kind, U_i - C_i or C_i - U_i.
    `written` writes each use with the value the chain comes to, base plus a number, in
    place of E_i.

    `snapshots` draws from LINK_KINDS and SNAPSHOT_KINDS (without it, the sources of a
    seed are those it has always drawn): a snapshot link adds the value another chain or
    a counter has come to, over labels of .tw from FB on. snap-equ: F_k .EQU
    F_(k-1)+V_i-W_i (a weak pair), E_i .EQU E_(i-1)+(F_k-FB); snap-set: the same through
    a counter, T .SET T+V_i-W_i, E_i .EQU E_(i-1)+(T-FB); snap-plain: G_k .EQU
    G_(k-1)+W_i-A_i (a weak label less a plain one); snap-two: H_k .EQU H_(k-1)+2.
    `drawn`, a dict, counts the kinds and uses drawn."""
    random = SplitMix(seed)

    def subset(table, given, least):
        if given:
            return list(given)
        order = list(table)
        for index in range(len(order) - 1, 0, -1):
            other = random.below(index + 1)
            order[index], order[other] = order[other], order[index]
        return order[:least + random.below(len(order) - least + 1)]

    kinds = subset(LINK_KINDS + SNAPSHOT_KINDS if snapshots else LINK_KINDS, kinds, 2)
    uses = subset(USE_KINDS, uses, 1)
    elsewhere = {section: [] for _, section in PLACES[1:]}
    chain = [' .sect ".text"\nbase: nop\nE0 .EQU base\n']
    if snapshots:
        elsewhere[".tw"].append("FB: nop\n")
        chain.append("F0 .EQU FB\nG0 .EQU FB\nH0 .EQU FB\nT .SET FB\n")
    side = {"snap-equ": [0, 0], "snap-set": [0, 0], "snap-plain": [0, 0], "snap-two": [0, 0]}  # links, value less FB
    weak_net = 0
    offset = 0  # E_i less base: labels of a pair are nops, 2 bytes apart
    for i in range(1, n + 1):
        kind = kinds[random.below(len(kinds))]
        use = uses[random.below(len(uses))]
        if drawn is not None:
            drawn[kind] = drawn.get(kind, 0) + 1
            drawn[use] = drawn.get(use, 0) + 1
        if kind in side:
            count = side[kind]
            count[0] += 1
            if kind == "snap-two":
                count[1] += 2
                link = "H%d .EQU H%d+2\nE%d .EQU E%d+(H%d-FB)\n" % (count[0], count[0] - 1, i, i - 1, count[0])
            elif kind == "snap-plain":
                count[1] -= 2
                elsewhere[".tw"].append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
                link = "G%d .EQU G%d+W%d-A%d\nE%d .EQU E%d+(G%d-FB)\n" % (count[0], count[0] - 1, i, i, i, i - 1,
                                                                         count[0])
            else:
                count[1] += 2
                elsewhere[".tw"].append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
                if kind == "snap-equ":
                    link = "F%d .EQU F%d+V%d-W%d\nE%d .EQU E%d+(F%d-FB)\n" % (count[0], count[0] - 1, i, i, i, i - 1,
                                                                             count[0])
                else:
                    link = "T .SET T+V%d-W%d\nE%d .EQU E%d+(T-FB)\n" % (i, i, i, i - 1)
            offset += count[1]
        elif kind == "number":
            number = 2 + 2 * random.below(3)
            offset += number
            link = "E%d .EQU E%d+%d\n" % (i, i - 1, number)
        elif kind == "ext-ext":
            j = random.below(8)
            link = "E%d .EQU E%d+X%d-X%d\n" % (i, i - 1, j, j)
        elif kind in ("his-his", "los-los"):
            link = "E%d .EQU E%d+@%s(PH)-@%s(PH)\n" % (i, i - 1, kind[:3], kind[:3])
        elif kind == "alias":
            link = "E%d .ALIAS E%d\n" % (i, i - 1)
        elif kind == "set":
            offset += 2
            link = "E%d .SET E%d+2\n" % (i, i - 1)
        else:
            pair, place = kind.rsplit("-", 1)
            distance = -2 if pair == "weak-plain" else 2
            if pair == "weak-pair":
                labels, step = " .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i), "V%d-W%d" % (i, i)
            elif pair == "plain-pair":
                labels, step = "A%d: nop\nB%d: nop\n" % (i, i), "B%d-A%d" % (i, i)
            else:
                labels = " .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i)
                step = "W%d-A%d" % (i, i) if pair == "weak-plain" else "A%d-W%d" % (i, i)
            if place == "same":
                if pair in ("weak-plain", "plain-weak"):
                    change = 1 if pair == "weak-plain" else -1
                    if weak_net + change == 1:
                        labels += " .weak U%d\nU%d: nop\nC%d: nop\n" % (i, i, i)
                        step += "+U%d-C%d" % (i, i) if pair == "weak-plain" else "+C%d-U%d" % (i, i)
                        change *= 2
                        distance *= 2
                    weak_net += change
                chain.append(labels)
            else:
                elsewhere[dict(PLACES)[place]].append(labels)
            offset += distance
            link = "E%d .EQU E%d+%s\n" % (i, i - 1, step)
        chain.append(link)
        value = "base%+d" % offset if written else "E%d" % i
        if use == "word":
            chain.append(" .word %s\n" % value)
        elif use == "data":
            chain.append(' .sect ".d"\n .word %s\n .sect ".text"\n' % value)
        elif use == "jump":
            chain.append(" j %s\n" % value)
        else:
            chain.append(" movh d2,#@his(%s)\n addi d2,d2,#@los(%s)\n" % (value, value))
    out = [' .sdecl ".text",code\n .sdecl ".tw",code\n .sdecl ".tp",code AT 0x80001000\n'
           ' .sdecl ".tu",code\n .sdecl ".d",data\n .extern X0,X1,X2,X3,X4,X5,X6,X7\n'
           ' .sect ".tp"\nPH: nop\n']
    for _, section in PLACES[1:]:
        if elsewhere[section]:
            out.append(' .sect "%s"\n' % section)
            out += elsewhere[section]
    return "".join(out + chain)


def set_counter(shape):
    """.SET counters over terms of another section (see the list of sources above)."""
    def source(n):
        if shape == "star":
            return ' .sdecl ".text",code\n .sect ".text"\nT .SET *-*\n' + "T .SET T+1\n" * n + " .word T\n"
        out = [' .sdecl ".text",code\n .sdecl ".tw",code\n .sdecl ".tp",code AT 0x80001000\n'
               ' .sdecl ".d",data\n .sect ".text"\nTL: nop\nL1: nop\nL2: nop\n']
        section = ".tp" if shape == "placed-mix" else ".tw"
        out.append(' .sect "%s"\n' % section)
        for i in range(1, n + 1):
            if shape == "plain":
                out.append("A%d: nop\nB%d: nop\n" % (i, i))
            elif shape == "placed-mix" and i % 2 == 0:
                out.append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
            else:
                out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
        if shape == "far-jump":
            out.append(' .sect ".text"\nP .SET TL\n')
            out += ["P .SET P+V%d-W%d\n" % (i, i) for i in range(1, n + 1)]
            out.append(" jeq d0,#3,P\n .space 40000\n jeq d0,#3,P\n")
            return "".join(out)
        out.append(' .sect ".d"\nT .SET TL\n')
        for i in range(1, n + 1):
            if shape == "plain":
                step = "B%d-A%d" % (i, i)
            elif shape == "placed-mix" and i % 2 == 0:
                step = "W%d-A%d" % (i, i)
            elif shape == "product" and i % 2 == 0:
                step = "(L2-L1)*2"
            else:
                step = "V%d-W%d" % (i, i)
            out.append("T .SET T+%s\n" % step)
            if shape != "weak-once":
                out.append(" .word T\n")
        if shape == "weak-once":
            out.append(" .word T\n")
        return "".join(out)
    return source


def snapshot(route, pair, use, groups=None):
    """A chain whose every link adds the value another chain or a counter has come to: over
    labels of .tw from TB on, F_i .EQU F_(i-1)+STEP (route "equ") or T .SET T+STEP
    (route "set"), each beside E_i .EQU E_(i-1)+(F_i-TB) or E_i .EQU E_(i-1)+(T-TB),
    E0 .EQU base; STEP a weak pair V_i-W_i (pair "weak"), a weak label less a plain one
    W_i-A_i ("plain") or 1 ("one"); a .word E_i at each link ("each") or one .word E_N at
    the end ("end"). With `groups`, link i's labels lie in section .tw(i mod groups)
    ("all": a new section each link)."""
    def source(n):
        out = [' .sdecl ".text",code\n .sdecl ".tw",code\n .sect ".tw"\nTB: nop\n']
        for i in range(1, n + 1):
            if groups is not None:
                section = i if groups == "all" else i % groups
                out.append(' .sdecl ".tw%d",code\n .sect ".tw%d"\n' % (section, section))
            if pair == "weak":
                out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
            elif pair == "plain":
                out.append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
        out.append(' .sect ".text"\nbase: nop\nE0 .EQU base\n' + ("F0 .EQU TB\n" if route == "equ" else "T .SET TB\n"))
        for i in range(1, n + 1):
            step = {"weak": "+V%d-W%d" % (i, i), "plain": "+W%d-A%d" % (i, i), "one": "+1"}[pair]
            if route == "equ":
                out.append("F%d .EQU F%d%s\nE%d .EQU E%d+(F%d-TB)\n" % (i, i - 1, step, i, i - 1, i))
            else:
                out.append("T .SET T%s\nE%d .EQU E%d+(T-TB)\n" % (step, i, i - 1))
            if use == "each":
                out.append(" .word E%d\n" % i)
        if use == "end":
            out.append(" .word E%d\n" % n)
        return "".join(out)
    return source


def bring_back(which):
    """Snapshots over a new section each link, beside links that each bring back the
    section of an earlier link with a plain label that does not cancel there: A_k less
    A_(k-1), with k the link before (which "prev") or, at every other link, half the
    link (which "half"). Which "own": snapshots of one section that bring back the
    chain's own term in it, a plain label P0 of .tw: F_i .EQU F_(i-1)-W_i+V_i, E_i .EQU
    E_(i-1)+(F_i-TB), each snapshot holding every pair before it once more, so that
    W_i takes the term to 0 and V_i brings it back."""
    def own(n, older=False, kind="own"):
        # older ("lag"): each link adds the snapshot three links old beside the latest,
        # which reaches only the chain's first pairs. Kind "plain": each link of F adds
        # a weak label less a plain one too, so that F's own term grows at each link;
        # "turn": the pairs taken either way at alternate links; "twice": the snapshot
        # taken twice, by a product, at every other link.
        out = [' .sdecl ".tw",code\n .sect ".tw"\nTB: nop\nP0: nop\n']
        for i in range(1, n + 1):
            if kind == "plain":
                out.append(" .weak W%d,V%d,U%d\nW%d: nop\nV%d: nop\nU%d: nop\nQ%d: nop\n" % (i, i, i, i, i, i, i))
            else:
                out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU P0\nF0 .EQU TB\n')
        for i in range(1, n + 1):
            pair = "+V%d-W%d" % (i, i) if kind == "turn" and i % 2 else "-W%d+V%d" % (i, i)
            if kind == "plain":
                pair += "-U%d+Q%d" % (i, i)
            taken = "+2*(F%d-TB)" % i if kind == "twice" and i % 2 == 0 else "+(F%d-TB)" % i
            earlier = "+(F%d-TB)" % max(0, i - 3) if older else ""
            out.append("F%d .EQU F%d%s\nE%d .EQU E%d%s%s\n .word E%d\n" % (i, i - 1, pair, i, i - 1, taken, earlier, i))
        return "".join(out)

    if which in ("own", "plain", "turn", "twice"):
        return lambda n: own(n, kind=which)
    if which == "lag":
        return lambda n: own(n, older=True)

    def brought_back(i, brought):
        # At every even link from the fourth, section i/2 brought back, and the one the
        # link before last brought back taken out again.
        if i % 2 or i < 4:
            return ""
        return brought(i, i // 2, "+") + (brought(i - 2, i // 2 - 1, "-") if i >= 6 else "")

    def count(n):
        # "count": half, beside the snapshot three links old, each section brought back
        # with T*G_m+(1-T)*Y_m (T the snapshots reaching its pair), whose term comes to 0
        # only when the pair is taken exactly T times, and taken out at the next bring-back.
        out = [' .sdecl ".text",code\n .sect ".text"\nTB: nop\n']
        for m in range(0, n + 1):
            out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n .weak V%d,W%d,Y%d\n .global G%d\n'
                       'V%d: nop\n nop\nW%d: nop\nG%d: nop\nY%d: nop\n' % ((m, m) + (m,) * 8))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU 0\nF0 .EQU TB\n')

        def brought(i, m, sign):
            t = (i - m + 1) + max(0, i - 3 - m + 1)
            return "%s(%d)*G%d%s(%d)*Y%d" % (sign, t, m, sign, 1 - t, m)
        for i in range(1, n + 1):
            out.append("F%d .EQU F%d-W%d+V%d\nE%d .EQU E%d+(F%d-TB)+(F%d-TB)%s\n .word E%d\n"
                       % (i, i - 1, i, i, i, i - 1, i, max(0, i - 3), brought_back(i, brought), i))
        return "".join(out)
    if which == "count":
        return count

    def split(n):
        # "split": section m's labels over two links of F (-W_m+B_m, then +V_m-Z_m); E_i
        # adds F_(2i) and F_(2i-5), which ends between the two, and at every even link
        # brings section i/2 back with -T*A_m+(1+T)*Y_m (T the snapshots reaching V_m),
        # taken out at the next: the use of E_i asks F's tree at three lengths a few
        # terms apart, F_(2i), F_(2i-5) and, counting the word's references, F_(2i-1).
        out = [' .sdecl ".text",code\n .sect ".text"\nTB: nop\n']
        for m in range(0, n + 1):
            out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n .weak W%d,V%d,Y%d,Z%d\n .global A%d,B%d\n'
                       'W%d: nop\nB%d: nop\nV%d: nop\nZ%d: nop\nA%d: nop\nY%d: nop\n' % ((m, m) + (m,) * 12))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU 0\nF0 .EQU TB\n')
        for j in range(1, 2 * n + 1):
            m = (j + 1) // 2
            pair = "-W%d+B%d" % (m, m) if j % 2 else "+V%d-Z%d" % (m, m)
            out.append("F%d .EQU F%d%s\n" % (j, j - 1, pair))

        def brought(i, m, sign):
            t = (i - m + 1) + max(0, i - m - 2)
            return "%s(%d)*A%d%s(%d)*Y%d" % (sign, -t, m, sign, 1 + t, m)
        for i in range(1, n + 1):
            out.append("E%d .EQU E%d+(F%d-TB)+(F%d-TB)%s\n .word E%d\n"
                       % (i, i - 1, 2 * i, max(0, 2 * i - 5), brought_back(i, brought), i))
        return "".join(out)
    if which == "split":
        return split

    def source(n):
        out = [' .sdecl ".text",code\n .sect ".text"\nTB: nop\n']
        for i in range(0, n + 1):
            out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n .weak V%d,W%d\nV%d: nop\n nop\nW%d: nop\nA%d: nop\n'
                       % (i, i, i, i, i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU A0\nF0 .EQU TB\n')
        for i in range(1, n + 1):
            # Half way, at every other link, so that the labels brought back telescope
            # to one term, as at each link the link before does.
            k = i - 1 if which == "prev" else i // 2 if i % 2 == 0 else 0
            back = "+(A%d-A%d)" % (k, k - 1) if k >= 1 else ""
            # "halflag": half, beside the snapshot three links old.
            earlier = "+(F%d-TB)" % max(0, i - 3) if which == "halflag" else ""
            out.append("F%d .EQU F%d+V%d-W%d\nE%d .EQU E%d+(F%d-TB)%s%s\n .word E%d\n"
                       % (i, i - 1, i, i, i, i - 1, i, earlier, back, i))
        return "".join(out)
    return source


def e_link(out, r, i, e):
    """Link i of E, E_i .EQU E_(i-1) and what it adds (`e`), and a word of it at 60% of links."""
    out.append("E%d .EQU %s\n" % (i, e))
    if r.random() < 0.6:
        out.append(" .word E%d\n" % i)


def brought_back(r, i, at):
    """At 30% of links, a section .s_b brought back by its global label in place of .s_at,
    b drawn from 1 to i: the text the link adds (else none) and the section it leaves."""
    if r.random() < 0.3:
        b = r.randint(1, i)
        return "+(A%d-A%d)" % (b, at), b
    return "", at


def run_mix(seed):
    """The random mix of snapshot links of runmix-SEED (see the list of sources)."""
    def source(n):
        r = random.Random(seed)
        out = [' .sdecl ".tw",code\n .sect ".tw"\nTB: nop\nP0: nop\nGB: nop\n']
        for i in range(0, n + 1):
            out.append(" .weak W%d,V%d,U%d\nW%d: nop\nV%d: nop\nU%d: nop\nQ%d: nop\n" % (i, i, i, i, i, i, i))
        for i in range(0, n + 1):
            out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n .weak SV%d,SW%d\nSV%d: nop\n nop\nSW%d: nop\nA%d: nop\n'
                       % (i, i, i, i, i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\n')
        start = r.choice(["P0", "P0-W0+V0", "TB-Q0+P0"]) if seed % 2 else "A0"
        at = 0
        out.append("E0 .EQU %s\nF0 .EQU TB\nG0 .EQU GB\n" % start)
        for i in range(1, n + 1):
            k = r.random()
            if k < 0.35:
                f = "F%d-W%d+V%d" % (i - 1, i, i)
            elif k < 0.6:
                f = "F%d+V%d-W%d" % (i - 1, i, i)
            elif k < 0.75:
                f = "F%d+SV%d-SW%d" % (i - 1, i, i)
            elif k < 0.85:
                f = "F%d+V%d-W%d-U%d+Q%d" % (i - 1, i, i, i, i)
            else:
                f = "F%d-W%d+V%d+SV%d-SW%d" % (i - 1, i, i, i, i)
            out.append("F%d .EQU %s\n" % (i, f))
            out.append("G%d .EQU G%d+%s\n" % (i, i - 1, r.choice(["V%d-W%d" % (i, i), "U%d-W%d" % (i, i),
                                                                  "Q%d-Q%d" % (i, i - 1)])))
            e = "E%d" % (i - 1)
            k = r.random()
            if k < 0.7:
                e += "+(F%d-TB)" % i
            elif k < 0.76:
                e += "+(F%d-TB)" % max(0, i - r.randint(1, 5))
            elif k < 0.8:
                e += "-(F%d-TB)" % i
            elif k < 0.84:
                e += "+2*(F%d-TB)" % i
            elif k < 0.9:
                e += "+(G%d-GB)" % i
            if seed % 2 == 0:
                back, at = brought_back(r, i, at)
                e += back
            if r.random() < 0.08:
                e += "+V%d-W%d" % (r.randint(0, i), r.randint(0, i))
            e_link(out, r, i, e)
        return ending_with_word(out, n)
    return source


def ending_with_word(out, n):
    """The source `out` holds, ended by a word of E's last link."""
    out.append(" .word E%d\n" % n)
    return "".join(out)


def pairs_of_two_sections(n, global_p0):
    """The labels the turn and stray mixes draw from: TB, P0 (global where asked) and the
    weak pairs W_i, V_i of .tw, and the weak pairs SV_i, SW_i of .s, for i from 0 to n."""
    out = [' .sdecl ".tw",code\n .sect ".tw"\n%sTB: nop\nP0: nop\n' % (" .global P0\n" if global_p0 else "")]
    for i in range(0, n + 1):
        out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
    out.append(' .sdecl ".s",code\n .sect ".s"\n')
    for i in range(0, n + 1):
        out.append(" .weak SV%d,SW%d\nSV%d: nop\nSW%d: nop\n" % (i, i, i, i))
    return out


def taken(factor):
    """The sign and the times a part is written with, taken `factor` times."""
    return ("+" if factor > 0 else "-") + ("" if abs(factor) == 1 else "%d*" % abs(factor))


def turn_mix(seed, plain=False):
    """The random mix of turnmix-SEED (plain: turnrun-SEED; see the list of sources)."""
    def source(n):
        r = random.Random(seed)
        out = pairs_of_two_sections(n, True)
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU %s\nF0 .EQU TB\n' % r.choice(["P0", "P0+V0-W0", "P0-W0+V0"]))
        # The steps of E's factors: few values where they alternate, many where they drift.
        steps = r.choice([(1, -1), (1, -1, 1, -1, 2, -2), (1, 1, -1), (-1, -1, 1, 1, 1, 3)])
        for i in range(1, n + 1):
            k = r.random()
            f = "F%d+V%d-W%d" % (i - 1, i, i) if k < 0.5 else "F%d-W%d+V%d" % (i - 1, i, i) if k < 0.97 else \
                "F%d+V%d-W%d+SV%d-SW%d" % (i - 1, i, i, i, i)
            out.append("F%d .EQU %s\n" % (i, f))
            k = r.random()
            step = taken(r.choice(steps))
            if k < 0.88 or plain:
                e = "E%d%s(F%d-TB)" % (i - 1, step, i)
            elif k < 0.93:
                e = "E%d%s(F%d-TB)" % (i - 1, step, max(1, i - r.randint(1, 4)))
            elif k < 0.96:
                e = "E%d+V%d-W%d" % (i - 1, i, i)
            else:
                e = "E%d" % (i - 1)
            if r.random() < 0.05 and not plain:
                # Another sum that goes on from the same value.
                out.append("X%d .EQU E%d-(F%d-TB)\n .word X%d\n" % (i, i - 1, i, i))
            e_link(out, r, i, e)
        return ending_with_word(out, n)
    return source


def stray_mix(seed):
    """The random mix of straymix-SEED (see the list of sources)."""
    def source(n):
        r = random.Random(seed)
        out = pairs_of_two_sections(n, False)
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU P0\nF0 .EQU TB\n')
        # Factors that keep one way, or turn.
        steps = r.choice([(1,), (2,), (1, 1, 2), (1, -1), (1, 1, -1), (-2, 1, 1)])
        # Strays written in F's order, mostly or half the time.
        kept_order = r.choice([0.9, 0.5])
        factor = 1
        for i in range(1, n + 1):
            vw = r.random() < 0.5
            pair = "+V%d-W%d" % (i, i) if vw else "-W%d+V%d" % (i, i)
            f = "F%d%s" % (i - 1, pair)
            if r.random() < 0.05:
                f += "+SV%d-SW%d" % (i, i)
            out.append("F%d .EQU %s\n" % (i, f))
            k = r.random()
            if k < 0.45:
                factor = r.choice(steps)
                e = "E%d%s(F%d-TB)" % (i - 1, taken(factor), i)
            elif k < 0.9:
                # A stray: the pair F_i adds, taken as many times as the last snapshot.
                same = vw if r.random() < kept_order else not vw
                stray = "V%d-W%d" % (i, i) if same else "-W%d+V%d" % (i, i)
                e = "E%d%s(%s)" % (i - 1, taken(factor), stray)
            elif k < 0.95:
                # A pair E holds already, or of the other section.
                j = r.randint(max(1, i - 8), i)
                e = "E%d+V%d-W%d" % (i - 1, j, j) if r.random() < 0.5 else "E%d+SV%d-SW%d" % (i - 1, i, i)
            else:
                e = "E%d" % (i - 1)
            e_link(out, r, i, e)
        return ending_with_word(out, n)
    return source


def both_ways(which):
    """The source of ways-WHICH (see the list of sources)."""
    def source(n):
        out = [' .sdecl ".tw",code\n .sect ".tw"\nTB: nop\nP0: nop\nGB: nop\n']
        for i in range(0, n + 1):
            out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU P0\nF0 .EQU TB\nG0 .EQU GB\n')
        for i in range(1, n + 1):
            out.append("F%d .EQU F%d+V%d-W%d\nG%d .EQU G%d+W%d-V%d\n" % (i, i - 1, i, i, i, i - 1, i, i))
            added = "+(F%d-TB)" % i
            if which == "turnpair":
                # Snapshots at 1 and 4 of every six links, each taken the other way from
                # the last; the pairs between taken as the last snapshot is.
                sign = "+" if (i + 2) // 3 % 2 else "-"
                added = sign + ("(F%d-TB)" % i if i % 3 == 1 else "(V%d-W%d)" % (i, i))
            elif i % 2:
                added = {"one": added, "both": "-(F%d-TB)" % i, "other": "+(G%d-GB)" % i,
                         "stray": "+V%d-W%d" % (i, i)}[which]
            out.append("E%d .EQU E%d%s\n .word E%d\n" % (i, i - 1, added, i))
        return "".join(out)
    return source


def many_chains(chains, shared=False):
    """The source of chains-K (shared: chains-K-shared): E's links add snapshots of K
    chains, the sections their pairs fold brought back later (see the list of sources)."""
    def source(n):
        r = random.Random(chains)
        out = [' .sdecl ".tw",code\n .sect ".tw"\nTB: nop\n']
        for i in range(0, n + 1):
            out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
        for k in range(chains):
            out.append(" .weak CA%d,CB%d,CC%d,CD%d\nCA%d: nop\nCB%d: nop\nCC%d: nop\nCD%d: nop\n" % ((k,) * 8))
        for i in range(0, n + 1):
            out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n .weak SV%d,SW%d\nSV%d: nop\n nop\nSW%d: nop\nA%d: nop\n'
                       % (i, i, i, i, i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU A0\n')
        if shared:
            out.append("BASE .EQU TB%s\n" % "".join("+CA%d-CB%d" % (k, k) for k in range(min(chains, 8))))
        latest = {}
        at = 0
        for i in range(1, n + 1):
            k = r.randrange(chains)
            start = "BASE+CC%d-CD%d" % (k, k) if shared else "TB+CA%d-CB%d+CC%d-CD%d" % ((k,) * 4)
            before = "F%d_%d" % (k, latest[k]) if k in latest else start
            pair = "SV%d-SW%d" % (i, i) if i % 3 == 0 else "V%d-W%d" % (i, i)
            out.append("F%d_%d .EQU %s+%s\n" % (k, i, before, pair))
            latest[k] = i
            back, at = brought_back(r, i, at)
            e = "E%d+(F%d_%d-TB)%s" % (i - 1, k, i, back)
            e_link(out, r, i, e)
        return ending_with_word(out, n)
    return source


# A chain's start: a number, one external or two.
STARTS = {0: "0", 1: "X", 2: "X+Y"}


def sections(kind, use, groups, externals=0, per_link=1):
    """A chain whose n links lie round-robin over `groups` sections ("all": one section a
    link), link i over labels of section i mod groups, declared and filled before the
    chain; the chain in .d starts at a number, an external or two (`externals`), E0 .EQU
    0, X or X+Y, and is used by a .word E_i at each link ("each") or one at the end
    ("end"). kind weak: code sections .s_k, E_i .EQU E_(i-1)+V_i-W_i (a weak pair);
    weakplain: E_i .EQU E_(i-1)+W_i-A_i (a weak label less a plain one); plain: E_i .EQU
    E_(i-1)+B_i-A_i (plain labels); placed: data sections .p_k placed at addresses,
    P_i: .word 0, E_i .EQU E_(i-1)+P_i-ADDRESS (P_i's address, so that the value stays
    the start's); handler: a size counter over weak handlers, code
    sections .text.h_k, .weak H_i / H_i: nop / ret / HE_i:, and T .SET T+(HE_i-H_i) with
    .word T. With `per_link` above one, each link adds that many steps, each over labels
    of its own, and the sections are spread over the steps."""
    def source(links):
        n = links * per_link
        count = n if groups == "all" else groups
        out = [" .extern X,Y\n"]
        per_section = -(-n // count)
        stride = max(0x100, (4 * per_section + 0xff) & ~0xff)
        count = min(count, n)

        def placed_at(i):
            return 0x90000000 + ((i - 1) % count) * stride + 4 * ((i - 1) // count)

        for k in range(count):
            if kind == "placed":
                out.append(' .sdecl ".p%d",data AT 0x%x\n' % (k, 0x90000000 + k * stride))
            elif kind == "handler":
                out.append(' .sdecl ".text.h%d",code\n' % k)
            else:
                out.append(' .sdecl ".s%d",code\n' % k)
        for k in range(count):
            name = {"placed": ".p%d", "handler": ".text.h%d"}.get(kind, ".s%d") % k
            out.append(' .sect "%s"\n' % name)
            for i in range(k + 1, n + 1, count):
                if kind == "weak":
                    out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
                elif kind == "weakplain":
                    out.append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
                elif kind == "plain":
                    out.append("A%d: nop\nB%d: nop\n" % (i, i))
                elif kind == "placed":
                    out.append("P%d: .word 0\n" % i)
                else:
                    out.append(" .weak H%d\nH%d: nop\n ret\nHE%d:\n" % (i, i, i))
        out.append(' .sdecl ".d",data\n .sect ".d"\n')
        name = "T" if kind == "handler" else "E%d"
        out.append(("T .SET %s\n" if kind == "handler" else "E0 .EQU %s\n") % STARTS[externals])
        for link in range(1, links + 1):
            steps = range((link - 1) * per_link + 1, link * per_link + 1)
            if kind == "handler":
                out.append("T .SET T%s\n" % "".join("+(HE%d-H%d)" % (i, i) for i in steps))
            else:
                step = "".join({"weak": "+V%d-W%d" % (i, i), "weakplain": "+W%d-A%d" % (i, i),
                                "plain": "+B%d-A%d" % (i, i), "placed": "+P%d-0x%x" % (i, placed_at(i))}[kind]
                               for i in steps)
                out.append("E%d .EQU E%d%s\n" % (link, link - 1, step))
            if use == "each":
                out.append(" .word %s\n" % (name if kind == "handler" else name % link))
        if use == "end":
            out.append(" .word %s\n" % (name if kind == "handler" else name % links))
        return "".join(out)
    return source


def asking(use, count, start="s"):
    """One value asked for from `count` sections: S0 .EQU "ab" (start "s"), 0, X or X+Y
    (start 0, 1, 2), then n links S_i .EQU S_(i-1), each used in section .t(i mod count)
    by mov d2,#S_i (code sections, use "mov") or .word S_i (data sections, "word")."""
    def source(n):
        kind = "code" if use == "mov" else "data"
        out = [" .extern X,Y\n"] + [' .sdecl ".t%d",%s\n' % (k, kind) for k in range(count)]
        out.append(' .sect ".t0"\nS0 .EQU %s\n' % ('"ab"' if start == "s" else STARTS[int(start)]))
        text = " mov d2,#S%d\n" if use == "mov" else " .word S%d\n"
        for i in range(1, n + 1):
            out.append(' .sect ".t%d"\nS%d .EQU S%d\n' % (i % count, i, i - 1) + text % i)
        return "".join(out)
    return source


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
for _shape in ("plain", "weak", "weak-once", "placed-mix", "product", "far-jump", "star"):
    CASES["set-counter-" + _shape] = set_counter(_shape)
for _kind in LINK_KINDS:
    CASES["alone-" + _kind] = (lambda kind: lambda n: mixed_chain(n, 0, [kind], USE_KINDS))(_kind)
OPTIONS = ["", "-g", "-l -Lv", "--emit-locals=e"]

SECTION_KINDS = ("weak", "weakplain", "plain", "placed", "handler")


def with_start(source, named):
    """A source whose P0 is made global (named) or local."""
    def made(n):
        text = source(n).replace(" .global P0\n", "")
        return text.replace("\nP0:", "\n .global P0\nP0:", 1) if named else text
    return made


def family_source(name):
    """The source of a case of the families named by their dimensions (snap-..., sect-...,
    ask-..., snapmix-SEED, runmix-SEED, alone-snap-..., back-..., CASE-named, CASE-local;
    see the list of sources above), or None."""
    for suffix, named in (("-named", True), ("-local", False)):
        if name.endswith(suffix):
            base = name[:-len(suffix)]
            source = CASES.get(base) or family_source(base)
            return with_start(source, named) if source is not None else None
    words = name.split("-")
    try:
        if words[0] == "snap" and len(words) in (4, 5) and words[1] in ("equ", "set") \
                and words[2] in ("weak", "plain", "one") and words[3] in ("each", "end"):
            groups = None if len(words) == 4 else "all" if words[4] == "all" else int(words[4])
            if groups is None or groups == "all" or groups >= 1:
                return snapshot(words[1], words[2], words[3], groups)
        per_link = 1
        if words[0] == "sect" and len(words) in (5, 6) and words[-1][:1] == "p":
            per_link = int(words[-1][1:])
            words = words[:-1]
        if words[0] == "sect" and len(words) in (4, 5) and words[1] in SECTION_KINDS and words[2] in ("each", "end"):
            groups = "all" if words[3] == "all" else int(words[3])
            externals = int(words[4][1:]) if len(words) == 5 and words[4][:1] == "x" else 0
            if (groups == "all" or groups >= 1) and externals in STARTS and (len(words) == 4 or words[4][:1] == "x") \
                    and per_link >= 1:
                return sections(words[1], words[2], groups, externals, per_link)
        if words[0] == "ask" and len(words) in (3, 4) and words[1] in ("mov", "word") and int(words[2]) >= 1:
            start = words[3] if len(words) == 4 else "s"
            if start in ("s", "0", "1", "2"):
                return asking(words[1], int(words[2]), start)
        if words[0] == "snapmix" and len(words) == 2:
            seed = int(words[1])
            return lambda n: mixed_chain(n, seed, snapshots=True)
        if words[0] == "runmix" and len(words) == 2:
            return run_mix(int(words[1]))
        if words[0] in ("turnmix", "turnrun") and len(words) == 2:
            return turn_mix(int(words[1]), words[0] == "turnrun")
        if words[0] == "straymix" and len(words) == 2:
            return stray_mix(int(words[1]))
        if words[0] == "ways" and len(words) == 2 and words[1] in ("one", "both", "other", "stray", "turnpair"):
            return both_ways(words[1])
        if words[0] == "chains" and len(words) in (2, 3) and int(words[1]) >= 1 and words[2:] in ([], ["shared"]):
            return many_chains(int(words[1]), len(words) == 3)
        if words[0] == "back" and len(words) == 2 and words[1] in ("prev", "half", "own", "lag", "plain", "turn", "twice", "halflag", "count",
                                                                      "split"):
            return bring_back(words[1])
        if name.startswith("alone-") and name[6:] in SNAPSHOT_KINDS:
            return lambda n: mixed_chain(n, 0, [name[6:]], USE_KINDS, snapshots=True)
    except ValueError:
        return None
    return None


# Families of cases over one dimension each, for --group (none runs by default).
SECTION_COUNTS = ("4", "64", "256", "1024", "4096", "all")
GROUPS = {
    "snapshot": ["snap-%s-%s-%s" % (route, pair, use) for route in ("equ", "set")
                 for pair in ("weak", "plain", "one") for use in ("end", "each")]
    + ["snap-%s-%s-%s-%s" % (route, pair, use, count) for route in ("equ", "set") for pair in ("weak", "plain")
       for use in ("end", "each") for count in ("64", "all")]
    + ["alone-" + kind for kind in SNAPSHOT_KINDS],
    "sections": ["sect-%s-%s-%s" % (kind, use, count) for kind in SECTION_KINDS for use in ("each", "end")
                 for count in SECTION_COUNTS],
    "externals": ["sect-%s-%s-%s-x%d" % (kind, use, count, externals) for kind in ("placed", "weak", "handler")
                  for use in ("each", "end") for count in ("4", "all") for externals in STARTS],
    "asking": ["ask-%s-%d" % (use, count) for use in ("mov", "word") for count in range(1, 9)],
    "steps": ["sect-%s-each-all-p%d" % (kind, steps) for kind in SECTION_KINDS for steps in (2, 5, 16)],
    "snapmix": ["snapmix-%d" % seed for seed in range(1, 9)],
    "back": ["back-prev", "back-half", "back-own", "back-lag", "back-plain", "back-turn", "back-twice", "back-halflag",
             "back-count", "back-split"],
    "runmix": ["runmix-%d" % seed for seed in range(101, 107)],
    "ways": ["ways-one", "ways-both", "ways-other", "ways-stray", "ways-turnpair"],
    "turnmix": ["turnmix-%d" % seed for seed in range(201, 207)] + ["turnrun-%d" % seed for seed in range(201, 207)],
    "straymix": ["straymix-%d" % seed for seed in range(301, 307)],
    "chains": ["chains-%d%s" % (count, shared) for shared in ("", "-shared") for count in (1, 4, 5, 16, 64, 400, 1000)],
    "named": ["%s-%s" % (case, start) for case in ("ways-one", "ways-both", "ways-other", "ways-stray", "ways-turnpair",
                                                   "runmix-117", "runmix-119", "straymix-301", "straymix-302",
                                                   "turnmix-201", "turnmix-203", "turnrun-201")
              for start in ("local", "named")],
}


def run(binary, source, options, timeout, cwd):
    command = ["/usr/bin/time", "-f", "%e s %M KB %U+%S cpu", binary] + options.split() + [source, "-o", "out.o"]
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "more than %d s" % timeout
    figures = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "?"
    return "%s, status %d" % (figures, done.returncode)


def per_link(result, n):
    """Microseconds and bytes of peak memory per link of a run's figures."""
    try:
        seconds, kilobytes = result.split(" s ")[0], result.split(" s ")[1].split(" KB")[0]
        return "%8.2f us/link %8.0f B/link" % (float(seconds) * 1e6 / n, float(kilobytes) * 1024 / n)
    except (ValueError, IndexError):
        return ""


def source_of(name, n):
    if name.startswith("mix-"):
        return mixed_chain(n, int(name[4:]))
    if name in CASES:
        return CASES[name](n)
    return family_source(name)(n)


def case_name(name):
    """An argument of --case: a case of the table or of a family."""
    if name in CASES or family_source(name) is not None or (name.startswith("mix-") and name[4:].isdigit()):
        return name
    raise argparse.ArgumentTypeError("no case %r (see --help)" % name)


def measured(binary, name, n, options, timeout, work):
    """(processor seconds, wall seconds, peak KB, status) of one run, or None after a
    timeout."""
    with open(os.path.join(work, "s.asm"), "w") as out:
        out.write(source_of(name, n))
    result = run(binary, "s.asm", options, timeout, work)
    if result.startswith("more than"):
        return None
    status = int(result.rsplit(" ", 1)[1])
    seconds, kilobytes = result.split(" s ")[0], result.split(" s ")[1].split(" KB")[0]
    user, system = result.split(" KB ")[1].split(" cpu")[0].split("+")
    return float(user) + float(system), float(seconds), int(kilobytes), status


def table(binaries, cases, links, option_sets, timeout):
    """One row per case and option set: microseconds of processor time (user and system)
    and of wall time, and bytes of peak memory, per link at each size; "!S" after a run
    that ended with status S; no larger size after a timeout (of wall time). With more
    than one binary, each size has a column per binary, and each binary after the first
    a column of its wall time and peak memory over the first's (x wall/memory)."""
    width = 28
    heads = []
    for n in links:
        for index, binary in enumerate(binaries):
            label = "%d links" % n if len(binaries) == 1 else "%d %s" % (n, os.path.basename(os.path.dirname(binary))
                                                                           or binary)
            heads.append("%*s" % (width, label[-width + 1:]))
            if index:
                heads.append("%14s" % "x wall/mem")
    print("%-26s %-10s" % ("case", "options") + "".join(heads), flush=True)
    with tempfile.TemporaryDirectory() as work:
        for name in cases:
            for options in option_sets:
                cells = []
                stopped = [False] * len(binaries)
                for n in links:
                    first = None
                    for index, binary in enumerate(binaries):
                        figures = None if stopped[index] else measured(binary, name, n, options, timeout, work)
                        if figures is None:
                            cells.append("%*s" % (width, "-" if stopped[index] else ">%ds" % timeout))
                            stopped[index] = True
                        else:
                            cpu, wall, kilobytes, status = figures
                            cells.append("%*s" % (width, "%.0f/%.0f us %.0f B%s" % (
                                cpu * 1e6 / n, wall * 1e6 / n, kilobytes * 1024.0 / n,
                                "" if status == 0 else " !%d" % status)))
                        if index == 0:
                            first = figures
                        else:
                            if first and figures and first[1] > 0:
                                cells.append("%14s" % ("%.2f/%.2f" % (figures[1] / first[1], figures[2] / first[2])))
                            else:
                                cells.append("%14s" % "-")
                print("%-26s %-10s" % (name, options or "(none)") + "".join(cells), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", nargs="*", help="the program to measure (--table: several, side by side)")
    parser.add_argument("--links", type=int, action="append", help="chain length (repeatable; default 20000)")
    parser.add_argument("--case", action="append", type=case_name, metavar="CASE",
                        help="source (repeatable; default all of the table above, no family): one of "
                             + ", ".join(sorted(CASES)) + "; or of a family: snap-ROUTE-PAIR-USE, "
                             "sect-KIND-USE-SECTIONS[-xEXTERNALS], ask-USE-SECTIONS[-START], snapmix-SEED, runmix-SEED, "
                             "alone-SNAPSHOTKIND, back-WHICH")
    parser.add_argument("--group", action="append", choices=sorted(GROUPS), default=[],
                        help="the cases of a family over one dimension (repeatable)")
    parser.add_argument("--options", action="append", help="option set (repeatable; default four sets)")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--write", metavar="DIR", help="write the sources into DIR and stop")
    parser.add_argument("--drawn", action="store_true",
                        help="print, for each mixed chain, how often it drew each link kind and use, and stop")
    parser.add_argument("--mix-seed", type=int, action="append", default=[],
                        help="a mixed chain drawn by this seed (repeatable; only mixes unless --case is given)")
    parser.add_argument("--mixes", type=int, default=0, help="mixed chains of seeds 1 to MIXES")
    parser.add_argument("--table", action="store_true", help="one row per case, a column per size")
    parser.add_argument("--every-link", action="append", choices=sorted(USES) + ["all"], nargs="?", const="all",
                        help="chains used at every link against 3-link chains and the GNU assembler "
                             "(repeatable; default all shapes)")
    args = parser.parse_args()
    if len(args.binary) > 1 and not args.table:
        parser.error("more than one binary is measured only with --table")
    if args.every_link:
        if not args.binary:
            parser.error("a binary to measure is needed")
        shapes = list(USES) if "all" in args.every_link else args.every_link
        for n in args.links or [100000]:
            compare_every_link(os.path.abspath(args.binary[0]), shapes, n, args.timeout, " ".join(args.options or []))
        return 0
    links = args.links or [20000]
    seeds = args.mix_seed + list(range(1, args.mixes + 1))
    grouped = [name for group in args.group for name in GROUPS[group]]
    cases = (args.case or ([] if seeds or grouped else list(CASES))) + grouped + ["mix-%d" % seed for seed in seeds]
    option_sets = args.options if args.options is not None else OPTIONS
    if args.drawn:
        for name in cases:
            for n in links:
                drawn = {}
                if name.startswith("mix-"):
                    mixed_chain(n, int(name[4:]), drawn=drawn)
                elif name.startswith("snapmix-"):
                    mixed_chain(n, int(name[8:]), snapshots=True, drawn=drawn)
                else:
                    continue
                table_kinds = LINK_KINDS + (SNAPSHOT_KINDS if name.startswith("snap") else [])
                print("%s %d kinds %s uses %s" % (name, n, " ".join("%s=%d" % (kind, drawn.get(kind, 0))
                                                                    for kind in table_kinds),
                                                  " ".join("%s=%d" % (use, drawn.get(use, 0)) for use in USE_KINDS)))
        return 0
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for name in cases:
            for n in links:
                with open(os.path.join(args.write, "%s-%d.asm" % (name, n)), "w") as out:
                    out.write(source_of(name, n))
        return 0
    if not args.binary:
        parser.error("a binary to measure is needed")
    if args.table:
        table([os.path.abspath(binary) for binary in args.binary], cases, links,
              args.options if args.options is not None else [""], args.timeout)
        return 0
    binary = os.path.abspath(args.binary[0])
    with tempfile.TemporaryDirectory() as work:
        for name in cases:
            for n in links:
                source = "%s-%d.asm" % (name, n)
                with open(os.path.join(work, source), "w") as out:
                    out.write(source_of(name, n))
                for options in option_sets:
                    result = run(binary, source, options, args.timeout, work)
                    print("%-10s %7d %-16s %s %s" % (name, n, options or "(none)", result, per_link(result, n)),
                          flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
