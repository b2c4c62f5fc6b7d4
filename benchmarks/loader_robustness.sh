#!/usr/bin/env bash
# The loaders' robustness batches at a larger size than the unit tests run: every reader's mutated
# copies (same seeds, so the unit tests' cases come first), in the build given (default build/; a
# sanitizer build such as build-sanitize checks memory and undefined behaviour as well). Prints each
# batch's result, time and peak resident memory.
#   benchmarks/loader_robustness.sh [build folder] [cases per reader, default 5000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cases=${2:-5000}
binary=$(realpath -m "$build/tests/unit_tests")
[[ -x "$binary" ]] || { echo "no $binary: build the unit_tests target first" >&2; exit 1; }

filters=(LoaderRobustness.MutatedObjFilesLoadOrFailCleanly LoaderRobustness.MutatedWaveFilesStayInsideTheSound
         LoaderRobustness.MutatedXmModulesLoadOrFailCleanly "IsolatedReaders/MutatedPictures.*"
         IsolatedReaders.MutatedXFilesLoadOrFailCleanly IsolatedReaders.MutatedFbxFilesLoadOrFailCleanly)

echo "cases per reader: $cases; $(nproc) cores; load: $(uptime | sed 's/.*load average: //')"
status=0
for filter in "${filters[@]}"; do
  log=$(mktemp)
  if (cd tests/fixtures && LOADER_MUTATIONS=$cases ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
        /usr/bin/time -f '%e s, %M KB peak' "$binary" --gtest_filter="$filter" >"$log" 2>&1); then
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
