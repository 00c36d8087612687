# fish completion for korvanta-cli
set __korvanta_cli_commands parse uri xray-config ovpn-digest ovpn-filter regions login logout status nodes ping subscription settings disconnect connect
complete -c korvanta-cli -f
complete -c korvanta-cli -s v -l verbose -d "Also print the app's traces"
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $__korvanta_cli_commands" -a "$__korvanta_cli_commands"
complete -c korvanta-cli -n "__fish_seen_subcommand_from parse uri ovpn-digest ovpn-filter regions" -F
complete -c korvanta-cli -n "__fish_seen_subcommand_from xray-config" -l link -l dns -l mtu -l interface -r
complete -c korvanta-cli -n "__fish_seen_subcommand_from xray-config" -l bypass-lan -xa "true false"
complete -c korvanta-cli -n "__fish_seen_subcommand_from login" -l password-stdin
complete -c korvanta-cli -n "__fish_seen_subcommand_from status nodes ping list" -l json
complete -c korvanta-cli -n "__fish_seen_subcommand_from ping" -l all -l node
complete -c korvanta-cli -n "__fish_seen_subcommand_from ping" -l mode -xa "tcp real"
complete -c korvanta-cli -n "__fish_seen_subcommand_from subscription; and not __fish_seen_subcommand_from add refresh remove list" -a "add refresh remove list"
complete -c korvanta-cli -n "__fish_seen_subcommand_from add" -l name -l user-agent -r
complete -c korvanta-cli -n "__fish_seen_subcommand_from settings; and not __fish_seen_subcommand_from get set" -a "get set"
complete -c korvanta-cli -n "__fish_seen_subcommand_from get set; and not __fish_seen_subcommand_from dns mtu bypass-lan bypass-china connect-mode latency-mode latency-test-url notifications language" -a "dns mtu bypass-lan bypass-china connect-mode latency-mode latency-test-url notifications language"
complete -c korvanta-cli -n "__fish_seen_subcommand_from set; and __fish_seen_subcommand_from bypass-lan bypass-china notifications" -a "true false"
complete -c korvanta-cli -n "__fish_seen_subcommand_from set; and __fish_seen_subcommand_from connect-mode" -a "tun proxy"
complete -c korvanta-cli -n "__fish_seen_subcommand_from set; and __fish_seen_subcommand_from latency-mode" -a "real tcp"
complete -c korvanta-cli -n "__fish_seen_subcommand_from set; and __fish_seen_subcommand_from language" -a "system zh en"
complete -c korvanta-cli -n "__fish_seen_subcommand_from connect" -l node -l probe-host -l probe-url -r
complete -c korvanta-cli -n "__fish_seen_subcommand_from connect" -l core-dir -xa "(__fish_complete_directories)"
complete -c korvanta-cli -n "__fish_seen_subcommand_from connect" -l resolv-conf -rF
