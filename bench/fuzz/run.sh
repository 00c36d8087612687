#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined-behaviour sanitizers) and runs
# each for the given number of seconds, all at once, one core each.
#   bench/fuzz/run.sh [SECONDS] [TARGET...]      default: 60 seconds, every target
# Corpora grow in build/fuzz/corpus/<target>; crashes land in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_subscription_fuzz codec_decode_fuzz openvpn_filter_fuzz frame_reader_fuzz helper_request_fuzz
  operator_answer_fuzz openvpn_management_fuzz xray_stats_fuzz)

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" -j"$(nproc)" >/dev/null

out=build/fuzz
mkdir -p "$out/artifacts"
# Seeds: the sample subscription, its decoded lines, and the test fixtures.
seed_parse="$out/corpus/parse_subscription_fuzz"
mkdir -p "$seed_parse"
cp cli/samples/subscription.txt "$seed_parse/sample-base64" 2>/dev/null || true
base64 -d cli/samples/subscription.txt > "$seed_parse/sample-plain" 2>/dev/null || true
i=0
while IFS= read -r line; do
  [ -n "$line" ] && printf '%s\n' "$line" > "$seed_parse/line-$((i++))"
done < "$seed_parse/sample-plain"

# Seeds kept in the repository, by target: profiles as providers write them and hostile
# ones, the configuration the app sends the helper, operator answers as the dev operator
# gives them, management-interface transcripts and the core's statistics output.
seed_folder() {
  case "$1" in
    openvpn_filter_fuzz) echo openvpn ;;
    *) echo "${1%_fuzz}" ;;
  esac
}
for t in "${targets[@]}"; do
  seeds="bench/fuzz/seeds/$(seed_folder "$t")"
  if [ -d "$seeds" ]; then
    mkdir -p "$out/corpus/$t"
    cp "$seeds"/* "$out/corpus/$t/"
  fi
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  "$out/bench/fuzz/$t" "$out/corpus/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" -timeout=10 -rss_limit_mb=4096 \
    > "$out/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for idx in "${!targets[@]}"; do
  t=${targets[$idx]}
  if ! wait "${pids[$idx]}"; then
    status=1
    echo "== $t: FAILED (see $out/$t.log and $out/artifacts/)"
  else
    echo "== $t: no failure in ${seconds}s"
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|cov: ' "$out/$t.log" \
    | tail -n 4
  echo "corpus: $(ls "$out/corpus/$t" | wc -l) inputs"
done
exit $status
