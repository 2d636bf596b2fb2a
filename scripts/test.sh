#!/usr/bin/env bash
# Runs every test of every build: the native library, the native library under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, a
# short run of each fuzz target (after replaying its regression inputs), and
# Tarvek.dll under Wine, the 32-bit DLL and the 64-bit one. Installs what is
# missing first. Ends with each
# runner's summary and a total.
#
# Under ThreadSanitizer the stack scrub test is left out: the sanitizer's own
# calls use the stack below the test's frame, over the pattern it checks.
#
#   scripts/test.sh [PRESET...]     default: native native-asan native-tsan fuzz win32 win64
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native native-asan native-tsan fuzz win32 win64)

# Tests write into the build folders and temporary folders only, never beside
# their inputs in the source tree: files that appear there fail the run.
untracked_files() { git ls-files --others --exclude-standard 2>/dev/null | sort; }
untracked_before=$(untracked_files)

status=0
summaries=()
passed_total=0
failed_total=0
builds_failed=0
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
    summaries+=("$preset: BUILD FAILED")
    builds_failed=$((builds_failed + 1))
    status=1
    continue
  fi
  echo "=== $preset: test"
  log="build/$preset/ctest.log"
  runner=()
  if [[ $preset == win* ]] && command -v xvfb-run >/dev/null; then
    # The window tests click, type and take screenshots on a headless X
    # server. A Wine session keeps the display it started with, so none may
    # run before (it could be headless) or stay after (its server is gone).
    export WINEPREFIX="$PWD/build/$preset/wineprefix"
    # The kill only asks: a program started while the old server is still
    # going down connects to it and fails ("recvmsg: Connection reset by
    # peer"), so wait until it has.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    runner=(xvfb-run -a -s "-screen 0 1024x768x24")
  fi
  "${runner[@]}" ctest --preset "$preset" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  if [ ${#runner[@]} -gt 0 ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    unset WINEPREFIX
  fi
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  summaries+=("$preset: ${line:-no summary}")
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed_total=$((failed_total + BASH_REMATCH[1]))
    passed_total=$((passed_total + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
done

new_files=$(comm -13 <(echo "$untracked_before") <(untracked_files))
if [ -n "$new_files" ]; then
  summaries+=("source tree: files written beside the sources: $(echo $new_files)")
  status=1
fi

echo
echo "=== summary"
printf '%s\n' "${summaries[@]}"
if [ "$builds_failed" -gt 0 ]; then
  echo "total: $passed_total passed, $failed_total failed; builds that failed: $builds_failed (their tests did not run)"
else
  echo "total: $passed_total passed, $failed_total failed"
fi
exit $status
