#!/usr/bin/env python3
"""Stands in for the assembler in the test of the absolute-link check: refuses every
run with -a, as a build that took every label for unresolved would, with E250 at the
source's first data word; runs without -a go to the program named by VEKT_REAL."""
import os
import re
import subprocess
import sys

arguments = sys.argv[1:]
if "-a" not in arguments:
    sys.exit(subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode)
source = next(argument for argument in arguments if argument.endswith(".asm"))
with open(source) as stream:
    number = next((index + 1 for index, line in enumerate(stream) if re.search(r"\.word\b", line, re.IGNORECASE)), 1)
print('vekt E250: ["%s" %d] expression contains unresolved symbols' % (source, number), file=sys.stderr)
sys.exit(1)
