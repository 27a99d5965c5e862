# fish completion for hookcast: the options in their one- and two-dash forms while the
# words so far are options; from the first message word on, or after "--", nothing.

# True while the words before the cursor are all options (with their values).
function __hookcast_in_options
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_next 0
    for word in $words
        if test $value_next -eq 1
            set value_next 0
            continue
        end
        # Patterns without "?", which fish 4 no longer takes for a wildcard.
        switch $word
            case --
                return 1
            case -title --title -webhook --webhook -timeout --timeout
                set value_next 1
            case -
                return 1
            case '-*'
            case '*'
                return 1
        end
    end
    # The word before the cursor takes the one at the cursor as its value.
    test $value_next -eq 0
end

# The options that begin with the word at the cursor, each with its description. They are
# offered as candidates of their own rather than declared as options: fish 4 would also
# offer every option that merely holds the word's letters in order (-webhook for -h).
function __hookcast_options
    set -l token (commandline -ct)
    set -l length (string length -- "$token")
    for option in \
        -title\t'Message title (shown as bold)' --title\t'Message title (shown as bold)' \
        -webhook\t'Slack Incoming Webhook URL' --webhook\t'Slack Incoming Webhook URL' \
        -timeout\t'HTTP timeout seconds' --timeout\t'HTTP timeout seconds' \
        -V\t'Show version' -version\t'Show version' --version\t'Show version' \
        -h\t'Show this help' -help\t'Show this help' --help\t'Show this help'
        if test "$length" -eq 0; or test (string sub -l $length -- $option) = "$token"
            echo $option
        end
    end
end

complete -c hookcast -f
complete -c hookcast -n __hookcast_in_options -a '(__hookcast_options)'
