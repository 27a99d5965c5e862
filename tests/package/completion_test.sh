#!/usr/bin/env bash
# Checks the completion for one shell against a table of command lines: the options in
# both dash forms while the words so far are options, nothing for an option's value, and
# nothing from the first message word on or after "--". Exits 77 (skipped) when the shell
# is not installed.
# Usage: completion_test.sh bash|zsh|fish <completions directory>
set -euo pipefail
shell=$1
dir=$(cd "$2" && pwd)
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)

all="-title --title -webhook --webhook -timeout --timeout -V -version --version -h -help --help"
# expectation|command line, the cursor at its end. The expectation is "=" and exactly the
# candidates, "+" and candidates that must be among those offered (a shell may leave out
# an option already given), or empty for no candidates at all.
cases=(
  "=$all|hookcast -"
  "=-h -help|hookcast -h"
  "=--timeout --title|hookcast --t"
  "=-timeout -title|hookcast -ti"
  "=--version|hookcast --vers"
  "=--webhook|hookcast --title=Deploy --we"
  "=--webhook|hookcast -timeout 5 --w"
  "+-V --version -webhook --timeout|hookcast --title Deploy -"
  "=--timeout --title|hookcast -V --t"
  "|hookcast --title -"
  "|hookcast --webhook "
  "|hookcast --title="
  "|hookcast hello -"
  "|hookcast hello --title -"
  "|hookcast -- -"
  "|hookcast - -"
  "|hookcast -V false -"
  "|hookcast --title Deploy hello "
)
lines=()
for c in "${cases[@]}"; do
  lines+=("${c#*|}")
done

# Prints the candidates for one command line, as bash's programmable completion would
# call the function: "=" is a word of its own (it is in COMP_WORDBREAKS).
bash_candidates() {
  local line=$1 part
  local -a parts words=()
  read -ra parts <<<"$line"
  for part in "${parts[@]}"; do
    if [[ $part == *=* ]]; then
      words+=("${part%%=*}" "=")
      [[ -n ${part#*=} ]] && words+=("${part#*=}")
    else
      words+=("$part")
    fi
  done
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _hookcast hookcast "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}

case $shell in
  bash)
    # shellcheck source=/dev/null
    . "$dir/hookcast.bash"
    [[ $(complete -p hookcast) == "complete -F _hookcast hookcast" ]] || {
      echo "the completion is not registered for hookcast" >&2
      exit 1
    }
    results=()
    for line in "${lines[@]}"; do
      results+=("$(bash_candidates "$line")")
    done
    ;;
  zsh)
    command -v zsh >/dev/null || { echo "zsh is not installed"; exit 77; }
    mapfile -t results < <(timeout 60 zsh -f "$here/zsh_complete.zsh" "$dir" "${lines[@]}")
    ;;
  fish)
    command -v fish >/dev/null || { echo "fish is not installed"; exit 77; }
    mapfile -t results < <(timeout 60 fish --no-config -c '
      source $argv[1]
      for line in $argv[2..]
        echo (complete -C $line | string replace -r "\t.*" "")
      end' "$dir/hookcast.fish" "${lines[@]}")
    ;;
  *)
    echo "unknown shell: $shell" >&2
    exit 2
    ;;
esac

if [[ ${#results[@]} -ne ${#lines[@]} ]]; then
  echo "$shell gave ${#results[@]} answers for ${#lines[@]} command lines" >&2
  exit 1
fi

sorted() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort; }
failed=0
for i in "${!cases[@]}"; do
  expect=${cases[i]%%|*} got=${results[i]}
  case $expect in
    =*) ok=$([[ $(sorted "${expect#=}") == "$(sorted "$got")" ]] && echo 1 || echo 0) ;;
    +*) ok=$([[ -z $(comm -23 <(sorted "${expect#+}") <(sorted "$got")) ]] && echo 1 || echo 0) ;;
    *) ok=$([[ -z $(sorted "$got") ]] && echo 1 || echo 0) ;;
  esac
  if [[ $ok != 1 ]]; then
    printf '%s: [%s] offers [%s], expected %s\n' "$shell" "${lines[i]}" "$got" \
      "${expect:-nothing}" >&2
    failed=1
  fi
done
exit $failed
