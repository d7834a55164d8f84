# bash completion for pipetask
_pipetask() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cword=$COMP_CWORD
        words=("${COMP_WORDS[@]}")
    }
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "run check il --help --version" -- "$cur"))
        return
    fi
    case $prev in
        -l|--language)
            COMPREPLY=($(compgen -W "PascalScript C++Script JScript BasicScript" -- "$cur"))
            return ;;
        -f|--format|--output-format)
            COMPREPLY=($(compgen -W "jsonl csv raw" -- "$cur"))
            return ;;
        --retry)
            COMPREPLY=($(compgen -W "forever 30" -- "$cur"))
            return ;;
        -s|--script)
            COMPREPLY=($(compgen -f -X '!*.@(pas|cpp|js|vb)' -- "$cur") $(compgen -d -- "$cur"))
            return ;;
        -i|--input|-o|--output|--events|--reply|--config|--plugin)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -e|--expr|--section|--max-line)
            return ;;
    esac
    case ${words[1]} in
        run)
            COMPREPLY=($(compgen -W "-s --script -e --expr --config --section -l --language
                -i --input -f --format --output-format -o --output --events --reply
                --max-line --retry --plugin --stats --stats=json -q --quiet --help" -- "$cur")) ;;
        check|il)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-l --language --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -X '!*.@(pas|cpp|js|vb)' -- "$cur") $(compgen -d -- "$cur"))
            fi ;;
    esac
}
complete -F _pipetask pipetask
