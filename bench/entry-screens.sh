#!/usr/bin/env bash
# The entry screen ("Digitação"), the grid keying screen ("D.Rápida") and the chart screen
# ("Plano") run through the test driver on months of N entries, beside the journal book's
# text print of the same month.
#
#   bench/entry-screens.sh [BUILD_DIR] [PEER_BUILD_DIR] [N ...]
#
# BUILD_DIR is a build configured with -DPEMK_BENCH=ON and the tests (default: build). A
# PEER_BUILD_DIR (any second argument that is not a number; "-" for none) is a second build
# whose driver runs the same scripts on the same data, for a side-by-side table; its driver
# needs no bench program (the data is made with BUILD_DIR's). N are the entry counts
# (default: 1000 20000 100000).
#
# For each N the driver makes the data root's and three companies' tables and
# bench_entryscreens fills them (see bench/entryscreens.cpp): company 02 holds March 2024
# with N entries, not posted, company 01 the same month posted, company 03 a chart of
# 20,000 accounts. Each run is its own driver process on a fresh copy of that data root
# (the copy is not timed). An action inside a screen is timed as the run that opens the
# screen, takes the action and closes it, less the run that opens and closes it alone (less
# the same steps without the final Ok, for the keyed entry); an opening is the whole run,
# driver start-up included. The actions on one entry (save, "Edição", "Excluir", a grid
# cell) are taken TIMES times in the session (default 10; for the peer PEER_TIMES, default
# 10, 3 above 1,000 entries and 1 above 20,000) and the difference divided by that. Each
# run's figure is the least of REPEAT runs (default 5, and 2 for N above 20,000): the
# machine's load only adds to it. Printed: one line per action and N, the seconds of
# BUILD_DIR, of the peer, and the journal book's text print of the month (RDIARIO1, whole
# run), with the ratio of BUILD_DIR's figure to it, then whether each goal (below) is met.
# With SHOW set, every run's driver output goes to standard error.
set -euo pipefail

build=${1:-build}
[ $# -gt 0 ] && shift
peer=""
if [ $# -gt 0 ] && ! [[ $1 =~ ^[0-9]+$ ]]; then
    [ "$1" != "-" ] && peer=$1
    shift
fi
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000 20000 100000)

bench="$build/bench/bench_entryscreens"
driver="$build/tests/pemk_driver"
for exe in "$bench" "$driver"; do
    if [ ! -x "$exe" ]; then
        echo "no $exe: configure with -DPEMK_BENCH=ON and build bench_entryscreens and pemk_driver" >&2
        exit 2
    fi
done
peer_driver=""
if [ -n "$peer" ]; then
    peer_driver="$peer/tests/pemk_driver"
    if [ ! -x "$peer_driver" ]; then
        echo "no $peer_driver" >&2
        exit 2
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/entry-screens.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp" "$work/scripts"
# The driver's settings and the text road's working file stay in the work folder.
export PEMK_CONFIG_DIR="$work/config" TEMP="$work/tmp"
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"

# ---- the scripts ----
month=$'type "Mês" 03\ntype "Ano" 24\npress "&Ok"\n'
# `steps K TEXT`: TEXT K times.
steps() { local out="" i; for ((i = 0; i < $1; ++i)); do out+=$2; done; printf '%s' "$out"; }
# Writes the scripts; the actions on one entry are taken K times in one session ($1).
write_scripts() {
    local k=$1 dir=$work/scripts/$1
    mkdir -p "$dir"
    script() { printf '%s' "$2" >"$dir/$1"; }
    # The entry screen (CADLOT1 02): opened, the action, closed.
    script open "${month}press \"&Retornar\""$'\n'
    local keyed="${month}press \"&Digitação\""$'\ntype "Dia" 05\ntype "Débito" 000005\ntype "Crédito" 000006\ntype "Valor" "1.234,56"\ntype "Histórico" 001\n'
    script keyed-cancel "${keyed}press \"&Cancela\""$'\npress "&Retornar"\n'
    script keyed-save "${keyed}$(steps "$k" $'press "&Ok"\n')"$'\n'"press \"&Cancela\""$'\npress "&Retornar"\n'
    script edit "${month}$(steps "$k" $'press "&Edição"\ntype "Valor" "777,00"\npress "&Ok"\n')"$'\n'"press \"&Retornar\""$'\n'
    script delete "${month}$(steps "$k" $'press "E&xcluir"\nanswer yes\npress "Sai&r"\n')"$'\n'"press \"&Retornar\""$'\n'
    script delete-day "${month}press \"Ex&cluir Período\""$'\ncheck "4016" on\ntype "4017" 05\ntype "4018" 05\npress "&Confirmar"\npress "&Retornar"\n'
    script order "${month}header \"Débito\""$'\npress "Ordem"\npress "&Retornar"\n'
    script filter "${month}header \"Débito\""$'\npress "Filtrar"\ntype "Informe" "CONTA 11"\npress "&Confirmar"\npress "&Retornar"\n'
    script finder "${month}press \"&Localizar Diferenças\""$'\npress "Sai&r"\npress "&Retornar"\n'
    script listing "${month}press \"&Relatórios\""$'\npress "&Ok"\nprinter Matricial "'"$work/tmp/listing.prn"$'"\npress "&Retornar"\n'
    # The grid keying screen (CADLOT2 02).
    script grid-open "${month}press \"Sai&r\""$'\n'
    script grid-cell "${month}$(steps "$k" $'edit "Dia" 05\n')"$'\n'"press \"Sai&r\""$'\n'
    # The chart screen (CONSUPLA1 03) and the journal book (RDIARIO1 01).
    script chart $'press "&Sair"\n'
    script journal "${month}press \"&Ok\""$'\nprinter Matricial "'"$work/tmp/journal.prn"$'"\n'
}

# Runs the driver `drv` on a fresh copy of the data root with a script (of the scripts
# for K = $k) and an operation; sets secs (wall clock, to the millisecond). A run that
# fails stops the bench.
run_once() {
    local drv=$1 name=$2 op=$3 nn=$4 out start end
    rm -rf "$work/run"
    cp -a "$work/root" "$work/run"
    start=$EPOCHREALTIME
    out=$("$drv" --root "$work/run" --script "$work/scripts/$k/$name" "$op" "$nn" 2>&1) || true
    end=$EPOCHREALTIME
    if ! grep -q '^exit 0$' <<<"$out" || grep -q '^script-error\|^unused-steps' <<<"$out"; then
        echo "$drv: $name ($op $nn) failed:" >&2
        echo "$out" >&2
        exit 1
    fi
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -n "${SHOW:-}" ]; then
        echo "---- $drv $name ($op $nn): $secs s" >&2
        echo "$out" >&2
    fi
}

# The least of `repeat` runs: the machine's load only ever adds to a run's time.
run() {
    local all=()
    for ((i = 0; i < repeat; ++i)); do
        run_once "$@"
        all+=("$secs")
    done
    secs=$(printf "%s\n" "${all[@]}" | sort -g | head -1)
}

# (a - b) / k, not below 0.
minus() { awk -v a="$1" -v b="$2" -v k="${3:-1}" 'BEGIN { d = (a - b) / k; if (d < 0) d = 0; printf "%.3f", d }'; }

# Every figure of one driver into the array named by $2; the actions on one entry taken k
# times in a session.
measure_all() {
    local drv=$1
    local -n into=$2
    k=$3
    write_scripts "$k"
    run "$drv" journal RDIARIO1 01; into[journal]=$secs
    run "$drv" open CADLOT1 02; local open=$secs; into[open]=$open
    run "$drv" keyed-cancel CADLOT1 02; local cancel=$secs
    run "$drv" keyed-save CADLOT1 02; into[save]=$(minus "$secs" "$cancel" "$k")
    local a
    for a in edit delete; do
        run "$drv" "$a" CADLOT1 02
        into[$a]=$(minus "$secs" "$open" "$k")
    done
    for a in delete-day order filter finder listing; do
        run "$drv" "$a" CADLOT1 02
        into[$a]=$(minus "$secs" "$open")
    done
    run "$drv" grid-open CADLOT2 02; local gopen=$secs; into[grid-open]=$gopen
    run "$drv" grid-cell CADLOT2 02; into[grid-cell]=$(minus "$secs" "$gopen" "$k")
    run "$drv" chart CONSUPLA1 03; into[chart]=$secs
}

labels=(
    "open:entry screen: open"
    "save:save a keyed entry"
    "edit:\"Edição\" of one entry"
    "delete:\"Excluir\" of one entry"
    "delete-day:\"Excluir Período\", one day"
    "order:column menu \"Ordem\""
    "filter:column menu \"Filtrar\""
    "finder:\"Localizar Diferenças\""
    "listing:entry listing to text"
    "grid-open:grid \"D.Rápida\": open"
    "grid-cell:grid: one cell saved"
    "chart:chart screen: open (20,000 accounts)"
)

# Goals, in seconds, that an action must meet at every N: a deletion of one entry does not
# walk the month again (the difference finder that follows it takes the day totals the
# screen keeps).
declare -A goals=([delete]=0.050)

# Pads a text to a width in characters (the labels hold accents).
pad() { local t=$1; while [ ${#t} -lt "$2" ]; do t+=" "; done; printf '%s' "$t"; }
printf "%8s  %s %9s %9s %9s %8s\n" entries "$(pad action 42)" this peer journal x_journal
for n in "${counts[@]}"; do
    repeat=${REPEAT:-$([ "$n" -gt 20000 ] && echo 2 || echo 5)}
    rm -rf "$work/root"
    mkdir -p "$work/root"
    "$driver" --root "$work/root" CRIADBFE >/dev/null
    "$driver" --root "$work/root" CRIACDX >/dev/null
    for nn in 01 02 03; do
        "$driver" --root "$work/root" CRIADBFF "$nn" >/dev/null
        "$driver" --root "$work/root" CRIACDXEMP "$nn" >/dev/null
    done
    "$bench" "$n" "$work/root" >/dev/null 2>&1

    declare -A mine=() theirs=()
    measure_all "$driver" mine "${TIMES:-10}"
    # The peer's actions on one entry take seconds on a large month: fewer of them.
    [ -n "$peer_driver" ] && measure_all "$peer_driver" theirs \
        "${PEER_TIMES:-$([ "$n" -le 1000 ] && echo 10 || { [ "$n" -le 20000 ] && echo 3 || echo 1; })}"
    for l in "${labels[@]}"; do
        key=${l%%:*}
        printf "%8s  %s %9s %9s %9s %8s\n" "$n" "$(pad "${l#*:}" 42)" "${mine[$key]}" "${theirs[$key]:--}" "${mine[journal]}" \
            "$(awk -v a="${mine[$key]}" -v b="${mine[journal]}" 'BEGIN { printf "%.2f", a / b }')"
    done
    for key in "${!goals[@]}"; do
        echo "  goal: $key at most ${goals[$key]} s: ${mine[$key]} s," \
            "$(awk -v a="${mine[$key]}" -v g="${goals[$key]}" 'BEGIN { print (a <= g ? "met" : "NOT MET") }')"
    done
    echo "  journal book of $n entries: this ${mine[journal]} s, peer ${theirs[journal]:--} s;" \
        "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    unset mine theirs
done
