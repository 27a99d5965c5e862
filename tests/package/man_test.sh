#!/usr/bin/env bash
# The manual page: every heading once, no message from mandoc's lint (its style messages,
# such as lines longer than 80 bytes, included) or from groff's warnings, and
# the program's own fixed texts and the options of its help text appear in it word for
# word. Exits 77 (skipped) when neither mandoc nor groff is installed.
# Usage: man_test.sh <manual page> <hookcast binary>
set -euo pipefail
page=$1 binary=$2

have_mandoc=0 have_groff=0
command -v mandoc >/dev/null && have_mandoc=1
command -v groff >/dev/null && have_groff=1
if [ $have_mandoc = 0 ] && [ $have_groff = 0 ]; then
  echo "neither mandoc nor groff is installed"
  exit 77
fi

failed=0
# Every section and subsection heading once.
duplicates=$(grep -E '^\.S[HS][[:space:]]' "$page" | sed -E 's/^\.S[HS][[:space:]]+//; s/"//g' |
  sort | uniq -d)
if [ -n "$duplicates" ]; then
  printf 'headings listed more than once:\n%s\n' "$duplicates" >&2
  failed=1
fi
if [ $have_mandoc = 1 ]; then
  if ! out=$(mandoc -T lint -W style "$page" 2>&1) || [ -n "$out" ]; then
    printf 'mandoc -T lint:\n%s\n' "$out" >&2
    failed=1
  fi
fi
if [ $have_groff = 1 ]; then
  if ! out=$(groff -ww -z -man "$page" 2>&1) || [ -n "$out" ]; then
    printf 'groff -ww -man:\n%s\n' "$out" >&2
    failed=1
  fi
fi

# The page as plain text, in lines too long to wrap, runs of spaces squeezed.
if [ $have_mandoc = 1 ]; then
  text=$(mandoc -T ascii -O width=300 "$page")
else
  text=$(groff -man -T ascii -P -cbou -rLL=300n "$page" 2>/dev/null)
fi
text=$(sed 's/.\x08//g' <<<"$text" | tr -s ' ')

# The diagnostics that scripts match, as the program writes them.
first_line() { timeout 10 env -u SLACK_WEBHOOK_URL "$binary" "$@" 2>&1 >/dev/null </dev/null |
  head -n 1 || true; }
texts=("$(first_line)" "$(first_line hello)")
# The options of the help text, and the one option that it leaves out.
mapfile -t options < <(timeout 10 "$binary" --help | grep -oE -- '(^| )--?[a-zA-Z]+' |
  sed 's/^ //' | sort -u)
texts+=("${options[@]}" --timeout)

for t in "${texts[@]}"; do
  if [ -z "$t" ] || ! grep -qF -- "$t" <<<"$text"; then
    echo "the manual page does not show: '$t'" >&2
    failed=1
  fi
done
exit $failed
