# Writes a source whose operands are one sum written in full on one line (FORM long:
# X plus each distance from one label to the next, as sums and as differences) or the
# same value written short (FORM short: X plus the distance from the first label to the
# last), used by a jump, a generic jump, a call, movh/addi, lea and a word.
# Usage: long-sum.py TERMS FORM START, START a symbol (an external X, or a label).
import sys

terms, form, start = int(sys.argv[1]), sys.argv[2], sys.argv[3]
out = [' .sdecl ".text",code', ' .sect ".text"']
if start == "X":
    out.append(" .extern X")
else:
    out.append("%s: nop" % start)
out += ["a%d: nop" % i for i in range(terms)]
last = terms - 1
if form == "long":
    sums = start + "".join("+(a%d-a%d)" % (i + 1, i) for i in range(last))
    differences = start + "".join("-a%d+a%d" % (i, i + 1) for i in range(last))
else:
    sums = differences = "%s+(a%d-a0)" % (start, last)
out += [
    " j " + sums,
    " jeq d1,d2," + differences,
    " call " + differences,
    " movh d1,#@his(" + sums + ")",
    " addi d1,d1,#@los(" + differences + ")",
    " lea a1,[a2]@los(" + sums + ")",
    ' .sdecl ".data",data',
    ' .sect ".data"',
    " .word " + sums,
    " .word " + differences,
]
print("\n".join(out))
