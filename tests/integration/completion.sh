#!/usr/bin/env bash
# veskavue-cli's bash completion as bash runs it at a TAB:
#   completion.sh COMPLETION-FILE BIN-DIR
# COMP_WORDS and COMP_CWORD set as bash sets them, the function called, its
# COMPREPLY compared with what the words should complete to.
set -u
completion=$1
export PATH=$2:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
cd "$work" || exit 1
touch field.fits field.fit8 other.png
mkdir plates
# shellcheck source=/dev/null
. "$completion"
failures=0

# expect "WORDS TYPED" "EXPECTED COMPLETIONS" (the last word is the one completed)
expect() {
  read -r -a COMP_WORDS <<<"$1"
  case $1 in *" ") COMP_WORDS+=("") ;; esac
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _veskavue_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$2" ]; then
    echo "FAIL: '$1' completes to '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

expect "veskavue-cli re" "render resolve"
expect "veskavue-cli h" "header help histogram"
expect "veskavue-cli help to" "to8bit"
expect "veskavue-cli --v" "--version"
expect "veskavue-cli render --sc" "--scale"
expect "veskavue-cli render --no-" "--no-auto --no-datamin --no-north-arrow"
expect "veskavue-cli to8bit --" "--adjust --auto --background --brightness --datamin --help --no-datamin"
expect "veskavue-cli render --scale p" "p99.5 p99.9"
expect "veskavue-cli render --stretch " "asinh linear log sqrt"
expect "veskavue-cli chart --format p" "pdf png"
expect "veskavue-cli render --background " ""
expect "veskavue-cli render fi" "field.fit8 field.fits"
expect "veskavue-cli render field.fits ot" "other.png"
expect "veskavue-cli extract --data pl" "plates"
expect "veskavue-cli plates --data " "plates"
# The survey names are those the command lists.
surveys=$(veskavue-cli surveys | cut -f1 | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$surveys" ] || { echo "FAIL: veskavue-cli surveys lists no survey"; failures=$((failures + 1)); }
expect "veskavue-cli extract --survey " "$surveys"
# A prefix picks among them.
prefix=$(printf '%s\n' $surveys | head -1 | cut -c1-4)
expect "veskavue-cli chart --list x --survey $prefix" \
  "$(printf '%s\n' $surveys | grep "^$prefix" | tr '\n' ' ' | sed 's/ $//')"

[ $failures -eq 0 ] || exit 1
echo "completion: every case as expected"
