#!/usr/bin/env bash
# Runs a test program whose files cannot grow beyond a limit: a write that
# would cross it is cut short and the next one fails (EFBIG), as on a full
# disk. The limit is named to the program in TARVEK_FILE_SIZE_LIMIT (bytes).
#
#   with_file_size_limit.sh KIB [--before COMMAND] PROGRAM [ARGUMENTS...]
#
# --before runs COMMAND first, without the limit: under Wine it starts the
# Wine server, which must not inherit the limit (it writes the registry).
set -euo pipefail
limit_kib=$1
shift
if [ "${1:-}" = --before ]; then
  $2 </dev/null >/dev/null 2>&1 || true
  shift 2
fi
# The signal would end the program at the limit; ignored, the write fails.
trap '' XFSZ
ulimit -f "$limit_kib"
export TARVEK_FILE_SIZE_LIMIT=$((limit_kib * 1024))
exec "$@"
