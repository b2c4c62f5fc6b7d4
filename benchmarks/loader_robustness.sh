#!/usr/bin/env bash
# The loaders' robustness batches, larger than the unit tests run them: every reader's mutated copies
# (same seeds, so the unit tests' cases come first), SCALE times as many, in the build given (default
# build/; a sanitizer build such as build-sanitize checks memory and undefined behaviour as well).
# Prints each batch's result, time and peak resident memory.
#   benchmarks/loader_robustness.sh [build folder] [SCALE, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scale=${2:-10}
binary=$(realpath -m "$build/tests/unit_tests")
[[ -x "$binary" ]] || { echo "no $binary: build the unit_tests target first" >&2; exit 1; }

filters=(LoaderRobustness.MutatedObjFilesLoadOrFailCleanly LoaderRobustness.MutatedWaveFilesStayInsideTheSound
         LoaderRobustness.MutatedXmModulesLoadOrFailCleanly "IsolatedReaders/MutatedPictures.*"
         IsolatedReaders.MutatedXFilesLoadOrFailCleanly IsolatedReaders.MutatedFbxFilesLoadOrFailCleanly)

echo "batches x $scale; $(nproc) cores; load: $(uptime | sed 's/.*load average: //')"
status=0
for filter in "${filters[@]}"; do
  log=$(mktemp)
  if (cd tests/fixtures && LOADER_MUTATIONS_SCALE=$scale ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
        /usr/bin/time -f '%e s wall, %U s user, %S s system, %M KB peak' "$binary" --gtest_filter="$filter" >"$log" 2>&1); then
    result=passed
  else
    result=FAILED
    status=1
  fi
  echo "$filter: $result, $(tail -n 1 "$log")"
  [[ $result == passed ]] || grep -E 'Failure|ERROR|runtime error|Sanitizer' "$log" | head -n 20 || true
  rm -f "$log"
done
exit $status
