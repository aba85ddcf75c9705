#!/usr/bin/env bash
# Reads every object file under a directory (the end-to-end tests leave theirs in their
# Output folders) with readelf, llvm-readelf and nm, and fails when any of them says
# more than that it does not know a relocation type. Objects are read side by side, as
# many at once as VEKT_TEST_JOBS says (the cores ctest gave the entry), else as the
# cores this process may use.
set -u
dir=${1:?usage: check-objects.sh DIR}
tools=(readelf llvm-readelf nm)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "check-objects: $tool not found"; exit 1; }
done

# One object: what the tools say against it, on standard output; status 1 if anything.
check_object() {
  local object=$1 tool messages complaints failed=0
  for tool in readelf llvm-readelf nm; do
    case $tool in nm) args=() ;; *) args=(-a) ;; esac
    if ! messages=$("$tool" "${args[@]}" "$object" 2>&1 >/dev/null); then
      echo "$tool failed on $object:"; echo "$messages"; failed=1; continue
    fi
    complaints=$(grep -v -i -E 'unknown relocation|unrecognized' <<<"$messages" | grep -v '^$')
    if [ -n "$complaints" ]; then
      echo "$tool complains about $object:"; echo "$complaints"; failed=1
    fi
  done
  return $failed
}
export -f check_object

count=$(find "$dir" -name '*.o' -type f | wc -l)
if [ "$count" -eq 0 ]; then echo "check-objects: no object files under $dir"; exit 1; fi
jobs=${VEKT_TEST_JOBS:-$(nproc)}
# Each object's report is written at once when it is done, so that reports of objects
# read side by side do not interleave.
failed=0
find "$dir" -name '*.o' -type f -print0 |
  xargs -0 -n 1 -P "$jobs" bash -c 'report=$(check_object "$1"); status=$?; [ -z "$report" ] || printf "%s\n" "$report"; exit $status' check-object ||
  failed=1
echo "check-objects: $count object files read"
exit $failed
