# Assembles each operand sum written in full on one line and the same value written
# short (long-sum.py), under each option set, and prints each pair that differs in
# status, messages, code, data or records; then the count of cases.
# Usage: long-sum-compare.py VEKT DIR
import os
import subprocess
import sys

vekt, folder = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(folder, exist_ok=True)


def run(terms, form, start, options):
    # One name for both forms: the debug information names the source file.
    source = os.path.join(folder, "src.asm")
    with open(source, "w") as out:
        subprocess.run([sys.executable, os.path.join(here, "long-sum.py"), str(terms), form, start], stdout=out,
                       check=True)
    obj = os.path.join(folder, "out.o")
    if os.path.exists(obj):
        os.remove(obj)
    done = subprocess.run([vekt] + options + [source, "-o", obj], capture_output=True, text=True)
    messages = done.stderr.replace(source, "src")
    contents = ""
    if os.path.exists(obj):
        contents = subprocess.run(["readelf", "-r", "-x", ".text", "-x", ".data", obj], capture_output=True,
                                  text=True).stdout.replace(obj, "obj")
    return done.returncode, messages, contents


cases = 0
differ = 0
for start in ("X", "base"):
    for terms in (258, 2000):
        for options in ([], ["-a"], ["-OS"], ["-g"]):
            cases += 1
            long_, short = run(terms, "long", start, options), run(terms, "short", start, options)
            if long_ != short:
                differ += 1
                print("differs: %s %d %s: status %d / %d\n%s\n%s" % (start, terms, " ".join(options), long_[0],
                                                                      short[0], long_[1], short[1]))
print("%d cases, %d differ" % (cases, differ))
