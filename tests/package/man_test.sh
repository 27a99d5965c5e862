#!/usr/bin/env bash
# The manual page: every heading once, no message from mandoc's lint (its style messages,
# such as lines longer than 80 bytes, included) or from groff's warnings, and
# the program's own fixed texts and the options of its help text appear in it word for
# word; the CI example, as `man hookcast | col -b` shows it, runs in bash. Exits 77
# (skipped) when neither mandoc nor groff is installed.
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

# The CI example as a reader copies it from `man hookcast | col -b`, at a terminal's width,
# runs in bash: a failed delivery (nothing listens on port 9) is reported and the step
# succeeds.
if [ $have_groff = 1 ]; then
  shown=$(groff -man -T utf8 -rLL=78n "$page" 2>/dev/null)
else
  shown=$(mandoc -T utf8 "$page")
fi
if command -v col >/dev/null; then
  shown=$(col -b <<<"$shown")
else
  shown=$(sed 's/.\x08//g' <<<"$shown")
fi
# The first block after the paragraph that introduces it, its indentation taken off.
example=$(awk '/CI step, where standard input/ { on = 1; next }
  on == 1 && /^[[:space:]]*$/ { on = 2; next }
  on == 2 && /^[[:space:]]*$/ { exit }
  on == 2 { print }' <<<"$shown" | sed -E 's/^( {7}|\t)//')
if [ -z "$example" ]; then
  echo "the manual page has no CI example" >&2
  failed=1
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ln -s "$(realpath "$binary")" "$work/hookcast"
  status=0
  env -i PATH="$work:/usr/bin:/bin" SLACK_WEBHOOK_URL=http://127.0.0.1:9/services/x \
    CI_PIPELINE_ID=42 timeout 30 bash -c "$example" >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  if [ $status != 0 ] || [ -s "$work/out" ] ||
    [ "$(sed -n 1p "$work/err" | cut -c 1-13)" != "send failed: " ] ||
    [ "$(sed -n '2,$p' "$work/err")" != "notification not sent" ]; then
    printf 'the CI example, run in bash, gave status %s, output "%s", errors "%s":\n%s\n' \
      $status "$(cat "$work/out")" "$(cat "$work/err")" "$example" >&2
    failed=1
  fi
fi
exit $failed
