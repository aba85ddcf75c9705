#!/usr/bin/env python3
"""Stands in for the assembler in the test of the absolute-link check: refuses every
run without -a of a source that declares a .WEAK symbol, as a build that could write
no record against a weak symbol would, with E139 at the first line that names one
other than a .WEAK line or the label that defines it; every other run goes to the
program named by VEKT_REAL."""
import os
import re
import subprocess
import sys

arguments = sys.argv[1:]
real = [os.environ["VEKT_REAL"]] + arguments
source = next((argument for argument in arguments if argument.endswith((".asm", ".test"))), None)
if "-a" in arguments or source is None:
    sys.exit(subprocess.run(real).returncode)
with open(source, encoding="latin-1") as stream:
    lines = stream.read().splitlines()
weak = set()
for line in lines:
    match = re.match(r"\s*\.weak\s+([^;]*)", line, re.IGNORECASE)
    if match:
        weak.update(name.strip() for name in match.group(1).split(",") if name.strip())
refused = next((number for number, line in enumerate(lines, 1)
                if not re.match(r"\s*(\.weak|;)", line, re.IGNORECASE)
                and weak & set(re.findall(r"[A-Za-z_]\w*", re.sub(r"^\s*\w+:", "", line.split(";")[0])))), None)
if refused is None:
    sys.exit(subprocess.run(real).returncode)
print('vekt E139: ["%s" %d] cannot emit expression in object file, replaced with integral value \'0\'' % (
    source, refused), file=sys.stderr)
sys.exit(1)
