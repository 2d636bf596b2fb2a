#!/usr/bin/env bash
# tarvek.exe under Wine interrupted at random moments of a write: Wine hands
# SIGINT to the program as Ctrl-C, to its console control handler, which
# removes the temporary file, waiting for the library's write to let it go.
# Afterwards the output's folder holds the whole new file or nothing.
#
#   cli_interrupt_test.sh WINE_RUN TOOL FOLDER
set -uo pipefail
wine_run=$1
tool=$2
folder=$3
runs=6

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Once the temporary file exists the write is under way (Wine's start takes
# far longer than the write, and varies).
wait_for_the_write() {
  for _ in $(seq 2000); do
    compgen -G "$folder/outputs/.records.hex.tarvek-*.tmp" >/dev/null && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}

rm -rf "$folder"
mkdir -p "$folder/outputs"
# Large enough that the write takes a good part of a second.
head -c $((64 << 20)) /dev/urandom >"$folder/image.bin"
output=$folder/outputs/records.hex
arguments=(write "$(windows_path "$folder/image.bin")" 0 -o "$(windows_path "$output")")
"$wine_run" "$tool" "${arguments[@]}" >/dev/null &
tool_process=$!
wait_for_the_write $tool_process || { echo "the write did not start"; exit 2; }
start=$(now_ms)
wait $tool_process || exit 2
duration=$(($(now_ms) - start))
mv "$output" "$folder/whole.hex"

failed=0
unfinished=0
for run in $(seq "$runs"); do
  delay=$((RANDOM % (duration * 5 / 4 + 1)))
  "$wine_run" "$tool" "${arguments[@]}" >/dev/null 2>&1 &
  tool_process=$!
  if wait_for_the_write $tool_process; then
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -INT "$tool_process" 2>/dev/null
  fi
  wait "$tool_process" 2>/dev/null
  [ -e "$output" ] || unfinished=$((unfinished + 1))
  if [ -e "$output" ] && ! cmp -s "$output" "$folder/whole.hex"; then
    echo "run $run, interrupted after $delay of $duration ms: records.hex is not the whole file"
    failed=1
  fi
  left=$(ls -A "$folder/outputs" | grep -vx records.hex)
  if [ -n "$left" ]; then
    echo "run $run, interrupted after $delay of $duration ms: left in the output's folder:" $left
    failed=1
  fi
  rm -f "$folder/outputs/"* "$folder/outputs/".*.tmp
done
echo "$runs writes of $duration ms interrupted at random moments, $unfinished before the file was whole"
exit $failed
