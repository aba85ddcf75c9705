import os
import sys
import lit.formats

config.name = "vekt"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".asm", ".test"]
config.excludes = ["Inputs"]
config.test_source_root = os.path.dirname(__file__)
# ctest runs the big tables as entries of their own beside the rest (tests/CMakeLists.txt);
# each such entry keeps its outputs, and lit's record of test times, in a folder of its
# own, so that two lit runs at once never write one file.
config.test_exec_root = os.path.join(config.vekt_binary_dir, "tests", "lit")
entry = lit_config.params.get("vekt_entry", "lit")
if entry != "lit":
    config.test_exec_root = os.path.join(config.test_exec_root, entry)

config.substitutions.append(("%vekt", os.path.join(config.vekt_binary_dir, "vekt")))
config.substitutions.append(("%isa-probe", os.path.join(config.vekt_binary_dir, "isa-probe")))
config.substitutions.append(("%ieee-probe", os.path.join(config.vekt_binary_dir, "ieee-probe")))

# FileCheck, not and count come from the same LLVM tools folder.
tools_dir = os.path.dirname(config.filecheck)
config.environment["PATH"] = os.pathsep.join([tools_dir, config.environment.get("PATH", os.environ.get("PATH", ""))])
config.environment["LC_ALL"] = "C"
# The share of cores ctest gave the entry: the tables that start runs of their own in
# parallel keep to it.
if os.environ.get("VEKT_TEST_JOBS"):
    config.environment["VEKT_TEST_JOBS"] = os.environ["VEKT_TEST_JOBS"]

# A run that never ends fails its own test, named, rather than the whole entry at its
# limit: the ctest entry gives the time (tests/CMakeLists.txt), a run of lit by hand
# has 5 minutes per test. Lit can stop a test and its children only where the Python
# that runs it imports psutil (Debian's python3 with python3-psutil), and only where no
# limit was given on its command line; without psutil every run says so.
sanitized = getattr(config, "vekt_sanitize", "OFF").upper() in ("ON", "TRUE", "1", "YES")
time_limit_supported, why_not = lit_config.maxIndividualTestTimeIsSupported
if not time_limit_supported:
    lit_config.warning("a test that never ends is not stopped under %s: %s scripts/setup.sh "
                       "installs Debian's python3-psutil for /usr/bin/python3." % (sys.executable, why_not))
elif lit_config.maxIndividualTestTime == 0:
    lit_config.maxIndividualTestTime = int(lit_config.params.get("vekt_test_time", 2700 if sanitized else 300))
# The test that never ends, which shows that the limit holds, runs only where asked for
# and where it will be stopped (the entry lit_stops_hung_test).
if time_limit_supported and "vekt_never_ending_test" in lit_config.params:
    config.available_features.add("never-ending-test")

# Device nodes of a test's own need root.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    config.available_features.add("root")

# The library that makes one allocation of a run fail, where the build made it.
fail_alloc = os.path.join(config.vekt_binary_dir, "vekt-fail-alloc.so")
if os.path.exists(fail_alloc):
    config.substitutions.append(("%fail-alloc", fail_alloc))
    config.available_features.add("fail-alloc")

# A sanitizer reserves far more address space than the program uses: a limit on
# it says nothing about the program then. Tests that need the limit to fail require
# the feature; tests that only bound a run with it write "%limit-address-space KIB",
# which under a sanitizer sets no limit, so that what they check besides runs there.
# "%limit-data KIB" bounds the memory the run writes to instead (heap and mappings
# made writable), leaving aside the ranges it only reserves; the same holds for it.
if not sanitized:
    config.available_features.add("address-space-limit")
    config.substitutions.append(("%limit-address-space", "ulimit -v"))
    config.substitutions.append(("%limit-data", "ulimit -d"))
else:
    config.substitutions.append(("%limit-address-space", ":"))
    config.substitutions.append(("%limit-data", ":"))
