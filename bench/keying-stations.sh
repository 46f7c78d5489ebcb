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
# Each figure is the run less the same run without the saves (the dialog cancelled; for the
# stations, all of them at once again), in milliseconds per saved entry: "cpu" the user and
# system time of the drivers, "group" the run from the stations' start to the last one's end
# over every entry they saved, "station" a station's own run over its own entries (it waits
# meanwhile for the others' appends, which take the file's append lock one at a time). Each
# figure is the least of REPEAT rounds (default 3): the machine's load only adds to it. Last
# line per N: the ratio of the stations' figures to the one station's.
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

# Runs `count` drivers at once on one fresh copy of the data root with a script; sets wall
# (the run of the group: from their start to the last one's end), cpu (user and system time
# of them all) and each (each one's wall clock, summed), in seconds. A run that fails stops
# the bench.
run_stations() {
    local count=$1 script=$2 i start end
    rm -rf "$work/run"
    cp -a "$work/root" "$work/run"
    local pids=()
    start=$EPOCHREALTIME
    for ((i = 0; i < count; ++i)); do
        /usr/bin/time -f "%e %U %S" -o "$work/time.$i" \
            "$driver" --root "$work/run" --script "$work/$script" CADLOT1 02 >"$work/out.$i" 2>&1 &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    end=$EPOCHREALTIME
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    for ((i = 0; i < count; ++i)); do
        if ! grep -q '^exit 0$' "$work/out.$i" || grep -q '^script-error\|^unused-steps' "$work/out.$i"; then
            echo "$script, station $i of $count, failed:" >&2
            cat "$work/out.$i" >&2
            exit 1
        fi
    done
    read -r each cpu < <(cat "$work"/time.* | awk '{ e += $1; c += $2 + $3 } END { printf "%.3f %.3f\n", e, c }')
}

# The least of REPEAT rounds of each figure: the machine's load only adds to it.
best_of() {
    local r bw="" bc="" be=""
    for ((r = 0; r < repeat; ++r)); do
        run_stations "$@"
        [ -z "$bw" ] || awk -v a="$wall" -v b="$bw" 'BEGIN { exit !(a < b) }' && bw=$wall
        [ -z "$bc" ] || awk -v a="$cpu" -v b="$bc" 'BEGIN { exit !(a < b) }' && bc=$cpu
        [ -z "$be" ] || awk -v a="$each" -v b="$be" 'BEGIN { exit !(a < b) }' && be=$each
    done
    wall=$bw cpu=$bc each=$be
}

# (a - b) / k in milliseconds.
ms() { awk -v a="$1" -v b="$2" -v k="$3" 'BEGIN { printf "%.2f", 1000 * (a - b) / k }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "milliseconds per saved entry: cpu = user and system time of the stations; group = the"
echo "stations' run from start to end over every entry they saved; station = one station's run"
echo "over its own entries (the others' saves in between)"
printf "%8s %-5s %8s %8s %8s\n" entries run cpu group station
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

    declare -A f=()
    for s in 1 "$stations"; do
        best_of "$s" cancel; w0=$wall c0=$cpu e0=$each
        best_of "$s" save
        f[$s.cpu]=$(ms "$cpu" "$c0" $((s * keys)))
        f[$s.group]=$(ms "$wall" "$w0" $((s * keys)))
        f[$s.station]=$(ms "$each" "$e0" $((s * keys)))
        printf "%8s %-5s %8s %8s %8s\n" "$n" "$s" "${f[$s.cpu]}" "${f[$s.group]}" "${f[$s.station]}"
    done
    printf "%8s %-5s %8s %8s %8s\n" "$n" ratio "$(ratio "${f[$stations.cpu]}" "${f[1.cpu]}")" \
        "$(ratio "${f[$stations.group]}" "${f[1.group]}")" "$(ratio "${f[$stations.station]}" "${f[1.station]}")"
    echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    unset f
done
