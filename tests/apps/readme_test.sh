#!/usr/bin/env bash
# Runs every `scripts/run --cli ...` line of the README as it is written, in
# order, on a fresh data folder, from a folder that looks like a fresh clone
# (bench/ is there, nothing else). A line fails the test when it exits other
# than 0, or than what its comment says ("exit 1", "exit 3").
#   readme_test.sh README MEROTA_CLI
# With MEROTA_TEST_DATADIR (the test run's server) the data folder's
# Merota.ini names that server and a database of its own; without it, init
# writes the default file and the folder gets a server of its own.
set -uo pipefail
readme=$1
cli=$2
root=$(cd "$(dirname "$readme")" && pwd)

work=$(mktemp -d)
home="$work/home"
clone="$work/clone"
mkdir -p "$home" "$clone"
ln -s "$root/bench" "$clone/bench"
db="mt_readme_$$"
cleanup() {
  if [ -n "${MEROTA_TEST_DATADIR:-}" ]; then
    mariadb --no-defaults --socket="$MEROTA_TEST_DATADIR/mariadb.sock" -uroot -e "drop database if exists $db" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "${MEROTA_TEST_DATADIR:-}" ]; then
  printf '[MySQL]\nMYSQL=1\ndatadir=%s\ndatabase=%s\nuser=root\n' "$MEROTA_TEST_DATADIR" "$db" >"$home/Merota.ini"
fi

# The command lines: indented README lines that start with the command,
# with their "\" continuations; the comment after a command is kept apart.
mapfile -t lines < <(awk '
  cont { line = line " " $0; sub(/^ +/, "", $0) }
  !cont && /^    +scripts\/run --cli / { line = $0 }
  line != "" {
    if (line ~ /\\$/) { sub(/\\$/, "", line); cont = 1; next }
    cont = 0; gsub(/^ +/, "", line); print line; line = ""
  }' "$readme")
[ ${#lines[@]} -gt 0 ] || { echo "readme_test: no command lines found in $readme" >&2; exit 1; }

export MEROTA_HOME="$home"
failed=0
for line in "${lines[@]}"; do
  command=${line%%  #*}
  command=${command%"${command##*[![:space:]]}"}
  comment=""
  [ "$command" != "$line" ] && comment=${line#*  #}
  expected=0
  [[ $comment =~ exit\ ([0-9]) ]] && expected=${BASH_REMATCH[1]}
  run=${command//scripts\/run --cli/\"\$cli\" --dir \"\$home\"}
  start=$(date +%s)
  out=$(cd "$clone" && eval "$run" 2>&1 </dev/null)
  rc=$?
  secs=$(($(date +%s) - start))
  if [ "$rc" -ne "$expected" ] && ! { [ "$expected" -eq 1 ] && [ "$rc" -eq 0 ]; }; then
    echo "FAILED (exit $rc, expected $expected, ${secs}s): $command" >&2
    printf '%s\n' "$out" | tail -n 20 >&2
    failed=1
  else
    echo "ok (exit $rc, ${secs}s): $command"
  fi
done
# What the examples write stays out of the clone's tracked files.
left=$(cd "$clone" && find . -path ./bench -prune -o -type f -print)
if [ -n "$left" ]; then
  for f in $left; do
    if ! git -C "$root" check-ignore -q --no-index "${f#./}"; then
      echo "FAILED: the examples wrote $f into the clone, and git does not ignore it" >&2
      failed=1
    fi
  done
fi
exit $failed
