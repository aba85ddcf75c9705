"""What the tables of values written in place share: assembling the two sources of a
case side by side, running the cases in parallel and printing those that differ.

A case gives a label and two source texts, the second with the value written in place;
each is assembled as case.asm in a folder of its own, so that the objects' symbols name
one source file, and `outcome(path)` says what the run gave (a list of texts)."""
import concurrent.futures
import os
import re
import shutil
import subprocess


def assemble(vekt, path, options, dump_options, keep):
    """Status, diagnostics and the readelf lines `keep` takes of the object."""
    obj = path[:-4] + ".o"
    if os.path.exists(obj):
        os.remove(obj)
    run = subprocess.run([vekt, *options, path, "-o", obj], capture_output=True, text=True)
    diagnostics = re.sub(r'\["[^"]*"', '["src"', run.stderr)
    result = ["status %d" % run.returncode, diagnostics]
    if os.path.exists(obj):
        # The binutils reader starts in a tenth of the time of LLVM's, and a table runs
        # it thousands of times; both sides of a case are read alike.
        dump = subprocess.run(["readelf", "-W", *dump_options, obj], capture_output=True, text=True).stdout
        result.append("\n".join(keep(dump.splitlines())))
    return result


def compare_pair(work, number, label, texts, kinds, outcome):
    """'' when both sources give the same, else the report of the difference."""
    results = []
    for text, kind in zip(texts, kinds):
        folder = os.path.join(work, str(number), kind.replace(" ", "-"))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "case.asm")
        with open(path, "w") as out:
            out.write(text)
        results.append(outcome(path))
    shutil.rmtree(os.path.join(work, str(number)))
    if results[0] == results[1]:
        return ""
    report = ["differs: " + label]
    for result, kind in zip(results, kinds):
        report.append("  " + kind + ": " + "\n    ".join("\n".join(result).splitlines()))
    return "\n".join(report)


def run_table(cases, compare):
    """Runs compare(number, case) for every case (None: the case does not apply) and
    prints the reports and the count."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        reports = list(pool.map(compare, range(len(cases)), cases))
    differ = 0
    for report in reports:
        if report:
            differ += 1
            print(report)
    print("%d cases, %d differ" % (sum(1 for report in reports if report is not None), differ))
