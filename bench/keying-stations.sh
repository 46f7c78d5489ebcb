#!/usr/bin/env bash
# Several stations keying into one large month at once, beside one station alone: the cost of
# one saved entry on the entry screen ("Digitação") when the other stations' saves come in
# between.
#
#   bench/keying-stations.sh [BUILD_DIR] [N ...]
#
# BUILD_DIR is a build configured with -DPEMK_BENCH=ON and the tests (default: build); N are
# the entry counts of the month (default: 15000 100000). For each N, bench_entryscreens makes
# company 02 with March 2024 of N entries, not posted (see bench/entryscreens.cpp). Then, on
# fresh copies of that data root (the copies are not timed):
#
#   one:  one driver process opens the entry screen of 03/24 and saves K entries (K = KEYS,
#         default 100) from one open entry dialog, then closes;
#   six:  STATIONS driver processes (default 6) do the same at once on one data root, each
#         screen's list taking in the other stations' entries as they come.
#
# A station's cost of one save is its run less the same run without the saves (the dialog
# cancelled; for the stations, all of them at once again), divided by K. Each figure is the
# least of REPEAT rounds (default 3): the machine's load only adds to it. Printed per N: the
# cost of one save alone, the mean and the largest of the stations', and the ratio of the
# mean to the one alone.
set -euo pipefail

build=${1:-build}
[ $# -gt 0 ] && shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(15000 100000)
keys=${KEYS:-100}
stations=${STATIONS:-6}
repeat=${REPEAT:-3}

bench="$build/bench/bench_entryscreens"
driver="$build/tests/pemk_driver"
for exe in "$bench" "$driver"; do
    if [ ! -x "$exe" ]; then
        echo "no $exe: configure with -DPEMK_BENCH=ON and build bench_entryscreens and pemk_driver" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/keying-stations.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp"
export PEMK_CONFIG_DIR="$work/config" TEMP="$work/tmp"
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"

# The scripts: the month, one entry keyed, saved K times (or cancelled), the screen closed.
keyed=$'type "Mês" 03\ntype "Ano" 24\npress "&Ok"\npress "&Digitação"\ntype "Dia" 05\ntype "Débito" 000005\ntype "Crédito" 000006\ntype "Valor" "1.234,56"\ntype "Histórico" 001\n'
printf '%s' "${keyed}press \"&Cancela\""$'\npress "&Retornar"\n' >"$work/cancel"
{
    printf '%s' "$keyed"
    for ((i = 0; i < keys; ++i)); do printf 'press "&Ok"\n'; done
    printf 'press "&Cancela"\npress "&Retornar"\n'
} >"$work/save"

# Runs `count` drivers at once on one fresh copy of the data root with a script; sets
# times[] to each one's wall clock (seconds, to the millisecond). A run that fails stops
# the bench.
run_stations() {
    local count=$1 script=$2 i
    rm -rf "$work/run"
    cp -a "$work/root" "$work/run"
    local pids=()
    for ((i = 0; i < count; ++i)); do
        (
            start=$EPOCHREALTIME
            "$driver" --root "$work/run" --script "$work/$script" CADLOT1 02 >"$work/out.$i" 2>&1 || true
            end=$EPOCHREALTIME
            awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >"$work/time.$i"
        ) &
        pids+=($!)
    done
    wait "${pids[@]}"
    times=()
    for ((i = 0; i < count; ++i)); do
        if ! grep -q '^exit 0$' "$work/out.$i" || grep -q '^script-error\|^unused-steps' "$work/out.$i"; then
            echo "$script, station $i of $count, failed:" >&2
            cat "$work/out.$i" >&2
            exit 1
        fi
        times+=("$(cat "$work/time.$i")")
    done
}

# The least, over REPEAT rounds, of each station's time (stations sorted within a round).
best_of() {
    local count=$1 script=$2 r i
    local -a best=()
    for ((r = 0; r < repeat; ++r)); do
        run_stations "$count" "$script"
        mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -g)
        for ((i = 0; i < count; ++i)); do
            if [ -z "${best[$i]:-}" ] || awk -v a="${sorted[$i]}" -v b="${best[$i]}" 'BEGIN { exit !(a < b) }'; then
                best[$i]=${sorted[$i]}
            fi
        done
    done
    times=("${best[@]}")
}

printf "%8s %9s %9s %9s %7s   %s\n" entries one_save "${stations}_mean" "${stations}_max" ratio "(seconds per save)"
for n in "${counts[@]}"; do
    rm -rf "$work/root"
    mkdir -p "$work/root"
    "$driver" --root "$work/root" CRIADBFE >/dev/null
    "$driver" --root "$work/root" CRIACDX >/dev/null
    for nn in 01 02 03; do
        "$driver" --root "$work/root" CRIADBFF "$nn" >/dev/null
        "$driver" --root "$work/root" CRIACDXEMP "$nn" >/dev/null
    done
    "$bench" "$n" "$work/root" 200 >/dev/null 2>&1

    best_of 1 cancel; base1=${times[0]}
    best_of 1 save; one=$(awk -v a="${times[0]}" -v b="$base1" -v k="$keys" 'BEGIN { printf "%.4f", (a - b) / k }')
    best_of "$stations" cancel; mapfile -t baseN < <(printf '%s\n' "${times[@]}")
    best_of "$stations" save
    # Station i's saves against the i-th quickest of the runs without saves.
    read -r mean most < <(for ((i = 0; i < stations; ++i)); do echo "${times[$i]} ${baseN[$i]}"; done |
        awk -v k="$keys" '{ d = ($1 - $2) / k; s += d; if (d > m) m = d } END { printf "%.4f %.4f\n", s / NR, m }')
    printf "%8s %9s %9s %9s %7s\n" "$n" "$one" "$mean" "$most" \
        "$(awk -v a="$mean" -v b="$one" 'BEGIN { printf "%.2f", a / b }')"
    echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
done
