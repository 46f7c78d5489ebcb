#!/usr/bin/env bash
# The month posting plus the trial balance beside `ledger bal` over the same entries.
#
#   bench/posting-vs-ledger.sh [BUILD_DIR] [N ...]
#
# BUILD_DIR is a build configured with -DPEMK_BENCH=ON (default: build); N are the entry
# counts (default: 10000 100000 1000000). For each N, bench_posting makes a company with N
# two-sided entries on a 2,000-account chart and writes the same entries as a ledger journal
# (one transaction per entry, accounts named by their reduced codes); then the posting and
# the trial balance run, then `ledger -f x.ledger bal`, and the times, peak memory and the
# ratio (ours / ledger) are printed. ledger is installed with apt-get when it is missing.
set -euo pipefail

build=${1:-build}
[ $# -gt 0 ] && shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10000 100000 1000000)

bench="$build/bench/bench_posting"
if [ ! -x "$bench" ]; then
    echo "no $bench: configure with -DPEMK_BENCH=ON and build the target bench_posting" >&2
    exit 2
fi

if ! command -v ledger >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends ledger >/dev/null
fi

timer=()
[ -x /usr/bin/time ] && timer=(/usr/bin/time -f "%e %M")

printf "%10s %10s %10s %10s %10s %10s %10s %8s\n" entries post_s balance_s total_s peak_mb ledger_s ledger_mb ratio
for n in "${counts[@]}"; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/posting-vs-ledger.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$bench" "$n" --ledger "$work/x.ledger" --keep "$work/root" --make-only
    ours=$("$bench" "$n" --keep "$work/root" --made)
    if [ ${#timer[@]} -gt 0 ]; then
        theirs=$("${timer[@]}" ledger -f "$work/x.ledger" bal 2>&1 >/dev/null | tail -1)
        ledger_s=${theirs% *}
        ledger_mb=$(awk -v k="${theirs#* }" 'BEGIN { printf "%.1f", k / 1024 }')
    else
        start=$(date +%s.%N)
        ledger -f "$work/x.ledger" bal >/dev/null
        ledger_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
        ledger_mb="-"
    fi
    field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$ours"; }
    total=$(field total_s)
    printf "%10s %10s %10s %10s %10s %10s %10s %8s\n" "$n" "$(field post_s)" "$(field balance_s)" "$total" \
        "$(field peak_mb)" "$ledger_s" "$ledger_mb" "$(awk -v a="$total" -v b="$ledger_s" 'BEGIN { printf "%.2f", a / b }')"
    rm -rf "$work"
    trap - EXIT
done
