#!/usr/bin/env bash
# The journal book and the monthly ledger of a posted month, each on the text road and as a
# PDF, beside `ledger print` and `ledger reg` over the same entries, in the same run.
#
#   bench/books-vs-ledger.sh [BUILD_DIR] [N ...]
#
# BUILD_DIR is a build configured with -DPEMK_BENCH=ON and the tests (default: build); N are
# the entry counts (default: 10000 100000 1000000). For each N the test driver makes the data
# root's and the company's tables, bench_books fills the company with N two-sided entries on
# a 2,000-account chart (the same as bench/posting-vs-ledger.sh), writes them as a ledger
# journal and posts the month; then the driver prints, each in its own process, the journal
# book (RDIARIO1) and the monthly ledger (RRAZAO1) to a text file and to a PDF, and the
# income statement (RDEMRESU1) as a PDF; then `ledger print` and `ledger reg` run over the
# journal file. Printed per run: seconds, peak memory (MB) and the ratio to `ledger print`;
# the income statement, a run of a tenth of a second, is timed as the median of five runs.
# ledger (and GNU time) are installed with apt-get when missing.
set -euo pipefail

build=${1:-build}
[ $# -gt 0 ] && shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10000 100000 1000000)

bench="$build/bench/bench_books"
driver="$build/tests/pemk_driver"
for exe in "$bench" "$driver"; do
    if [ ! -x "$exe" ]; then
        echo "no $exe: configure with -DPEMK_BENCH=ON and build bench_books and pemk_driver" >&2
        exit 2
    fi
done

missing=()
command -v ledger >/dev/null 2>&1 || missing+=(ledger)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Runs a command with its output thrown away; sets secs (wall clock, to the millisecond)
# and mb (peak resident memory).
measure() {
    local out start end
    start=$EPOCHREALTIME
    out=$(/usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1)
    end=$EPOCHREALTIME
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    mb=$(awk -v k="$out" 'BEGIN { printf "%.1f", k / 1024 }')
}

# The same, run `times` times: the median time and the largest peak. For a report of a
# tenth of a second, whose single run moves by half its time with the machine's load.
measure_median() {
    local times=$1 all=() most=0
    shift
    for ((i = 0; i < times; ++i)); do
        measure "$@"
        all+=("$secs")
        most=$(awk -v a="$most" -v b="$mb" 'BEGIN { print (b > a ? b : a) }')
    done
    secs=$(printf "%s\n" "${all[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    mb=$most
}

month=$'type "Mês" 03\ntype "Ano" 24\npress "&Ok"\n'

printf "%10s  %-18s %-5s %9s %9s %9s\n" entries report road seconds peak_mb x_print
for n in "${counts[@]}"; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/books-vs-ledger.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    root="$work/root"
    mkdir -p "$root" "$work/config" "$work/tmp" "$work/out"
    # The driver's settings and the text road's working file stay in the work folder (the
    # finished text file then takes the target's name without a copy).
    export PEMK_CONFIG_DIR="$work/config" TEMP="$work/tmp"
    "$driver" --root "$root" CRIADBFE >/dev/null
    "$driver" --root "$root" CRIACDX >/dev/null
    "$driver" --root "$root" CRIADBFF 01 >/dev/null
    "$driver" --root "$root" CRIACDXEMP 01 >/dev/null
    "$bench" "$n" "$root" --ledger "$work/x.ledger" >/dev/null

    measure ledger -f "$work/x.ledger" print
    print_s=$secs
    rows=()
    rows+=("$(printf "%10s  %-18s %-5s %9s %9s %9s" "$n" "ledger print" "-" "$secs" "$mb" "1.00")")
    measure ledger -f "$work/x.ledger" reg
    rows+=("$(printf "%10s  %-18s %-5s %9s %9s %9s" "$n" "ledger reg" "-" "$secs" "$mb" \
        "$(awk -v a="$secs" -v b="$print_s" 'BEGIN { printf "%.2f", a / b }')")")

    for job in "RDIARIO1 journal" "RRAZAO1 ledger" "RDEMRESU1 income"; do
        op=${job% *}
        name=${job#* }
        roads=(text pdf)
        [ "$op" = RDEMRESU1 ] && roads=(pdf)
        for road in "${roads[@]}"; do
            printer=Matricial
            [ "$road" = pdf ] && printer=Laser
            target="$work/out/$op.$road"
            printf '%spress "&Ok"\nprinter %s "%s"\n' "$month" "$printer" "$target" >"$work/$op.$road.script"
            if [ "$op" = RDEMRESU1 ]; then
                measure_median 5 "$driver" --root "$root" --script "$work/$op.$road.script" "$op"
            else
                measure "$driver" --root "$root" --script "$work/$op.$road.script" "$op"
            fi
            if [ ! -s "$target" ]; then
                echo "$op on the $road road wrote nothing" >&2
                exit 1
            fi
            rows+=("$(printf "%10s  %-18s %-5s %9s %9s %9s" "$n" "$name" "$road" "$secs" "$mb" \
                "$(awk -v a="$secs" -v b="$print_s" 'BEGIN { printf "%.2f", a / b }')")")
            rm -f "$target"
        done
    done
    printf "%s\n" "${rows[@]}"
    echo "  load average after $n: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$work"
    trap - EXIT
done
