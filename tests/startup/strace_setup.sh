# Shared by the strace checks; sourced, not run. Skips (77) where strace is missing or
# cannot trace, makes a scratch folder $work removed on exit, and keeps LeakSanitizer,
# which cannot run under a tracer, out of the way.
if ! command -v strace >/dev/null 2>&1; then
  echo "strace is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! strace -f -qq -o "$work/probe" true || ! grep -q execve "$work/probe"; then
  echo "strace cannot trace here"
  exit 77
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
