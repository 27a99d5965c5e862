# bash completion for hookcast                                  -*- shell-script -*-
#
# Completes the options, in their one- and two-dash forms, while the words so far are
# options; from the first message word on, or after "--", every word is message text and
# nothing is offered.

_hookcast() {
  local cur=${COMP_WORDS[COMP_CWORD]} word i=1
  COMPREPLY=()

  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    # "--" ends the options; a word without a leading dash, or a lone "-", is the
    # first message word.
    if [[ $word == -- || ${#word} -lt 2 || $word != -* ]]; then
      return 0
    fi
    # With "=" in COMP_WORDBREAKS, "-title=x" arrives as "-title", "=", "x".
    if [[ ${COMP_WORDS[i + 1]-} == = ]]; then
      ((i + 2 >= COMP_CWORD)) && return 0 # completing the attached value
      ((i += 3))
      continue
    fi
    case $word in
      -title | --title | -webhook | --webhook | -timeout | --timeout)
        ((i + 1 == COMP_CWORD)) && return 0 # completing the option's value
        ((i += 2))
        ;;
      *) ((i += 1)) ;;
    esac
  done

  if [[ -z $cur || $cur == -* ]]; then
    local options="-title --title -webhook --webhook -timeout --timeout -V -version
      --version -h -help --help"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
  return 0
}

complete -F _hookcast hookcast
