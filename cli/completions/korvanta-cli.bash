# bash completion for korvanta-cli
_korvanta_cli() {
  local cur prev words cword
  _init_completion || return

  local commands="parse uri xray-config ovpn-digest ovpn-filter regions login logout status
    nodes ping subscription settings disconnect connect"
  local command="" sub="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      -*) ;;
      *) if [[ -z $command ]]; then command=${words[i]}; elif [[ -z $sub ]]; then sub=${words[i]}; fi ;;
    esac
  done

  case "$prev" in
    --core-dir) _filedir -d; return ;;
    --resolv-conf) _filedir; return ;;
    --bypass-lan) COMPREPLY=($(compgen -W "true false" -- "$cur")); return ;;
    --node|--link|--dns|--mtu|--interface|--name|--user-agent|--probe-host|--probe-url) return ;;
  esac

  local options=""
  case "$command" in
    "") COMPREPLY=($(compgen -W "$commands -v --verbose -h --help" -- "$cur")); return ;;
    parse|uri|ovpn-digest|ovpn-filter|regions)
      [[ $cur == -* ]] || { _filedir; return; } ;;
    xray-config) options="--link --dns --mtu --bypass-lan --interface" ;;
    login) options="--password-stdin" ;;
    status|nodes) options="--json" ;;
    ping)
      if [[ $prev == --mode ]]; then
        COMPREPLY=($(compgen -W "tcp real" -- "$cur")); return
      fi
      options="--all --node --mode --json" ;;
    subscription)
      if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "add refresh remove list" -- "$cur")); return
      fi
      case "$sub" in
        add) options="--name --user-agent" ;;
        list) options="--json" ;;
      esac ;;
    settings)
      if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "get set" -- "$cur")); return
      fi
      if [[ $prev == get || $prev == set ]]; then
        COMPREPLY=($(compgen -W "dns mtu bypass-lan bypass-china connect-mode latency-mode latency-test-url notifications language" -- "$cur")); return
      fi
      if [[ $sub == set ]]; then
        case "$prev" in
          bypass-lan|bypass-china|notifications) COMPREPLY=($(compgen -W "true false" -- "$cur")); return ;;
          connect-mode) COMPREPLY=($(compgen -W "tun proxy" -- "$cur")); return ;;
          latency-mode) COMPREPLY=($(compgen -W "real tcp" -- "$cur")); return ;;
          language) COMPREPLY=($(compgen -W "system zh en" -- "$cur")); return ;;
        esac
      fi ;;
    connect) options="--node --core-dir --probe-host --probe-url --resolv-conf" ;;
  esac
  COMPREPLY=($(compgen -W "$options -v --verbose -h --help" -- "$cur"))
}
complete -F _korvanta_cli korvanta-cli
