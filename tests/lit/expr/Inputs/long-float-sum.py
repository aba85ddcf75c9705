# A data section holding one sum of 300 equates that stand for doubles, written on one
# line (.double and .float): 0.1, 0.2, 0.3, 1e16, 1.0, -1e16 and 0.7 in turn. Summed
# left to right, as written, it comes to 168; grouped otherwise, 1e16 swallows the
# small terms beside it.
# Usage: long-float-sum.py
values = [0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0.7]
out = [' .sdecl ".data",data', ' .sect ".data"']
out += ["x%d .EQU %r" % (index, value) for index, value in enumerate(values)]
total = "+".join("x%d" % (term % len(values)) for term in range(300))
out += [" .double " + total, " .float " + total]
print("\n".join(out))
