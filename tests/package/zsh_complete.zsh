#!/usr/bin/env zsh
# Prints, for each command line given, one line with the candidates that zsh's completion
# system offers at its end, separated by spaces. The completion runs in an interactive zsh
# on a pseudo-terminal, with only the directory given added to the function path.
# Usage: zsh_complete.zsh <directory with _hookcast> <command line>...
emulate -L zsh
zmodload zsh/zpty || exit 77
dir=${1:A}
shift

setup=$(mktemp) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -f $setup' EXIT
cat >$setup <<SETUP
PS1='' RPS1='' PS2=''
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' completer _complete
# The candidates offered are collected here, in place of showing them.
typeset -ga candidates
compadd() {
  local -a head=("\${(@)argv[1,\${argv[(i)--]}]}") found
  # Calls that only ask which words match add nothing.
  if (( \${head[(I)-[OAD]*]} )); then
    builtin compadd "\$@"
    return
  fi
  builtin compadd -O found "\$@"
  candidates+=(\$found)
  builtin compadd "\$@"
}
list-candidates() {
  candidates=()
  _main_complete
  print -rn -- \$'\\n<<<'"\${candidates[*]}"\$'>>>\\n'
  compstate[insert]=''
  compstate[list]=''
}
zle -C list-candidates complete-word list-candidates
bindkey '^I' list-candidates
print '==''ready'
SETUP

zpty shell zsh -f -i
zpty -w shell "source ${(q)setup}"
zpty -r shell out '*==ready*' || exit 1
for line in "$@"; do
  zpty -w -n shell "$line"$'\t'
  zpty -r shell out '*<<<*>>>*' || exit 1
  out=${out##*<<<}
  print -r -- ${out%%>>>*}
  zpty -w -n shell $'\C-u'  # clears the line for the next one
done
