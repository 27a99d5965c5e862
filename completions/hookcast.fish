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
        switch $word
            case --
                return 1
            case -title --title -webhook --webhook -timeout --timeout
                set value_next 1
            case '-?*'
            case '*'
                return 1
        end
    end
    # The word before the cursor takes the one at the cursor as its value.
    test $value_next -eq 0
end

complete -c hookcast -f
complete -c hookcast -n __hookcast_in_options -o title -l title -x -d 'Message title (shown as bold)'
complete -c hookcast -n __hookcast_in_options -o webhook -l webhook -x -d 'Slack Incoming Webhook URL'
complete -c hookcast -n __hookcast_in_options -o timeout -l timeout -x -d 'HTTP timeout seconds'
complete -c hookcast -n __hookcast_in_options -o V -o version -l version -d 'Show version'
complete -c hookcast -n __hookcast_in_options -o h -o help -l help -d 'Show this help'
