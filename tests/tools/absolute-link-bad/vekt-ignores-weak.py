#!/usr/bin/env python3
"""Stands in for the assembler in the test of the absolute-link check: runs the program
named by VEKT_REAL on a copy of the source without its .WEAK lines on every run without
-a, as a build that ignored .WEAK would, so that a source whose relocatable run is
refused by design links; runs with -a go to the program as they are."""
import os
import re
import subprocess
import sys

arguments = sys.argv[1:]
source = next((argument for argument in arguments if argument.endswith(".asm")), None)
if "-a" not in arguments and source:
    with open(source, encoding="latin-1") as stream:
        text = re.sub(r"(?im)^\s*\.weak\b.*$", ";", stream.read())
    copy = os.path.join(os.getcwd(), os.path.basename(source))
    with open(copy, "w", encoding="latin-1") as stream:
        stream.write(text)
    arguments[arguments.index(source)] = copy
sys.exit(subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode)
