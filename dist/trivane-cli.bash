# bash completion for trivane-cli                         -*- shell-script -*-

_trivane_cli()
{
    local cur prev words cword split
    # Whole addresses (http://...) and --option=value pairs.
    _init_completion -s -n : || return

    local commands="lookup status login ip-mode batch encode decode"
    local common="--service-url --site-url --settings --help --version"

    # Values of the options that take one.
    case $prev in
        --settings)
            _filedir ini
            return
            ;;
        --service-url | --site-url | --details | --jobs | --retries | --key)
            return
            ;;
        -h | --help | -v | --version)
            return
            ;;
    esac
    $split && return

    # The command: the first word that is no option nor an option's value.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --service-url | --site-url | --settings | --details | --jobs | --retries | --key)
                ((i++))
                ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    local options=""
    case $command in
        lookup) options="--near --details --json" ;;
        status) options="--json" ;;
        batch) options="--all --jobs --resume --retries" ;;
        encode) options="--key" ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$common $options" -- "$cur"))
        return
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    # The batch's file of numbers.
    if [[ $command == batch ]]; then
        _filedir
    fi
} &&
    complete -F _trivane_cli trivane-cli

# ex: filetype=sh
