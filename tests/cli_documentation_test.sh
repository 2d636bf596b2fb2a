#!/usr/bin/env bash
# The tarvek command's manual page and bash completion, as cmake --install
# lays them out: the page formats without a warning and names every command
# that "tarvek --help" lists; the completion offers the commands and the
# options of a command.
#
#   cli_documentation_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work" >/dev/null
page="$work/share/man/man1/tarvek.1"
completion="$work/share/bash-completion/completions/tarvek"
[ -f "$page" ] || { echo "no manual page at $page"; exit 1; }
[ -f "$completion" ] || { echo "no bash completion at $completion"; exit 1; }

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man warns: $warnings"; exit 1; }
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
else
  text=$(cat "$page")
fi
for command in $("$work/bin/tarvek" --help | sed -n 's/^  tarvek \([a-z]*\).*/\1/p'); do
  grep -q "^ *$command " <<<"$text" || grep -q "^ *$command$" <<<"$text" ||
    { echo "the manual page does not describe '$command'"; exit 1; }
done

# shellcheck disable=SC1090
source "$completion"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tarvek
  echo "${COMPREPLY[*]}"
}
[ "$(complete_words tarvek ver)" = "verify version" ] || { echo "commands: $(complete_words tarvek ver)"; exit 1; }
[ "$(complete_words tarvek write --a)" = "--append" ] || { echo "write options: $(complete_words tarvek write --a)"; exit 1; }
[ "$(complete_words tarvek merge --overlap f)" = "first" ] || { echo "--overlap: $(complete_words tarvek merge --overlap f)"; exit 1; }
echo "manual page and completion as installed: fine"
