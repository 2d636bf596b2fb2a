#!/usr/bin/env bash
# The tarvek command's manual page and bash completion, as cmake --install
# lays them out: the page formats without a warning and names every command
# that "tarvek --help" lists; the completion offers the commands and the
# options of a command. The usage lines that "tarvek --help" prints are the
# one home of each command's synopsis: the reference in docs/commands.md
# shows them as they are, each command's file opens with its own, and the
# README's table names the same commands.
#
#   cli_documentation_test.sh BUILD_DIR WORK_DIR SOURCE_DIR
set -euo pipefail
build=$1 work=$2 source=$3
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

usage=$("$work/bin/tarvek" --help | sed -n 's/^  tarvek //p')
reference=$(sed -n 's/^    tarvek //p' "$source/docs/commands.md")
[ "$reference" = "$usage" ] ||
  { echo "docs/commands.md's usage lines differ from tarvek --help:"; diff <(echo "$usage") <(echo "$reference"); exit 1; }
while IFS= read -r synopsis; do
  command=${synopsis%% *}
  file="$source/tools/commands/$command.cpp"
  # The comment lines that open the file, joined, give the synopsis (and
  # may go on in parentheses).
  opening=$(sed -n '/^\/\//!q; s|^// *||p' "$file" | tr '\n' ' ' | tr -s ' ')
  case "$opening" in
    "tarvek $synopsis "|"tarvek $synopsis ("*) ;;
    *) echo "$file opens with '$opening', not 'tarvek $synopsis'"; exit 1 ;;
  esac
done <<<"$usage"
listed=$(sed -n 's/^| `\([a-z]*\)` | .*/\1/p' "$source/README.md")
[ "$listed" = "$(echo "$usage" | sed 's/ .*//')" ] ||
  { echo "the README's table lists: $(echo $listed)"; exit 1; }
echo "manual page, completion, reference, command files and README agree with --help: fine"
