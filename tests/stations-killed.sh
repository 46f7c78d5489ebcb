#!/usr/bin/env bash
# Stations killed beside healthy ones, many rounds, run by hand (on the sanitizer build too):
#
#   tests/stations-killed.sh [BUILD_DIR] [ROUNDS] [new-month|keying|both]
#
#   new-month  three stations open April 2024, whose entry file does not exist yet, at one
#              moment, while the posting of March ("Gerar Mês", 6,000 entries) is killed
#              KILL_MS after it started: 70 ms by default, or "LOW-HIGH" for a random moment
#              in that range (a slower build starts later: 200-700 on the sanitizer build);
#   keying     two stations key into March (200 saves each); one is killed at a random moment
#              between 0.1 and 0.8 s; then a third station opens March.
#
# Each round runs on a fresh copy of company 01's books (tests/helpers/bookkeeping_runbooks,
# then the driver's CRIADBFE and CRIACDX). A healthy station must end by itself, exit 0, with
# no error nobody caught, no sanitizer report and no script error; what each one showed
# (other than its dialogs; an index rebuilt shows as its dialog) is counted by station and
# kind and printed at the end, with the rounds that failed. Stations: a1..a3 open the new
# month, k2 is the keying one left, k3 the opening after. Nothing a creation makes under a
# working name, nor a structure table, is left behind. Exit 1 when a round failed.
set -uo pipefail

build=${1:-build}
rounds=${2:-20}
which=${3:-both}
kill_ms=${KILL_MS:-70}

driver="$build/tests/pemk_driver"
books="$build/tests/bookkeeping_runbooks"
for exe in "$driver" "$books"; do
    if [ ! -x "$exe" ]; then
        echo "no $exe: build pemk_driver and bookkeeping_runbooks in $build" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/stations-killed.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp"
mkdir -m 700 "$work/xdg"
export PEMK_CONFIG_DIR="$work/config" TEMP="$work/tmp" XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# The books, made once.
mkdir "$work/books"
"$books" "$work/books" 40 6000 || exit 2
"$driver" --root "$work/books" CRIADBFE >/dev/null 2>&1 || exit 2
"$driver" --root "$work/books" CRIACDX >/dev/null 2>&1 || exit 2

# The scripts. Stations wait for the file "go" in the period dialog, to start together.
period() { printf 'wait-file "%s"\ntype "Mês" %s\ntype "Ano" 24\npress "&Ok"\n' "$work/run/go" "$1"; }
printf 'type "Mês" 03\ntype "Ano" 24\npress "&Ok"\npress "Sai&r"\n' >"$work/post"
{ period 04; printf 'press "&Retornar"\n'; } >"$work/april"
{
    period 03
    printf 'press "&Digitação"\ntype "Dia" 05\ntype "Débito" 000100\ntype "Crédito" 000101\n'
    printf 'type "Valor" "1.234,56"\ntype "Histórico" 001\n'
    for ((i = 0; i < 200; ++i)); do printf 'press "&Ok"\n'; done
    printf 'press "&Cancela"\npress "&Retornar"\n'
} >"$work/keying"
printf 'type "Mês" 03\ntype "Ano" 24\npress "&Ok"\npress "&Retornar"\n' >"$work/march"

failed=0
declare -A shown

# Starts a station: driver with a script on the round's books, its output in out.NAME,
# its errors in err.NAME; sets $pid.
station() {
    local name=$1 script=$2 op=$3
    "$driver" --root "$work/run" --script "$work/$script" "$op" 01 >"$work/out.$name" 2>"$work/err.$name" &
    pid=$!
}

# Judges a healthy station that ended with code $2; counts what it showed.
judge() {
    local round=$1 code=$2 name=$3 bad=""
    [ "$code" -eq 0 ] || bad="exit $code"
    grep -q '^error \|^script-error' "$work/out.$name" && bad="$bad; $(grep '^error \|^script-error' "$work/out.$name" | head -1)"
    grep -q 'runtime error\|AddressSanitizer\|LeakSanitizer' "$work/err.$name" \
        && bad="$bad; $(grep -m1 'runtime error\|ERROR: AddressSanitizer\|LeakSanitizer' "$work/err.$name")"
    while IFS= read -r line; do
        shown["$name: $line"]=$((${shown["$name: $line"]:-0} + 1))
    done < <(grep -v '^dialog \|^wait\|^exit \|^unused-steps ' "$work/out.$name"; grep '^dialog "Reorganizar Indices"' "$work/out.$name")
    if [ -n "$bad" ]; then
        failed=$((failed + 1))
        echo "round $round, station $name: $bad" >&2
        sed 's/^/    /' "$work/out.$name" | head -20 >&2
        head -30 "$work/err.$name" | sed 's/^/    ! /' >&2
    fi
}

leftovers() {
    local round=$1 left
    left=$(find "$work/run" -name '~new-*' -o -iname 'ARQ_STRU.DBF' | head -3)
    if [ -n "$left" ]; then
        failed=$((failed + 1))
        echo "round $round: left behind: $left" >&2
    fi
}

fresh() {
    rm -rf "$work/run"
    cp -a "$work/books" "$work/run"
}

new_month() {
    local round=$1 s post
    fresh
    local pids=()
    station post post PRO_CES1
    post=$pid
    for s in 1 2 3; do
        station "a$s" april CADLOT1
        pids+=("$pid")
    done
    touch "$work/run/go"
    sleep "$(awk -v ms="$kill_ms" -v r="$RANDOM" 'BEGIN {
        n = split(ms, b, "-"); if (n < 2) b[2] = b[1]
        printf "%.3f", (b[1] + (b[2] - b[1]) * r / 32767) / 1000 }')"
    kill -9 "$post" 2>/dev/null
    wait "$post" 2>/dev/null
    for s in 1 2 3; do
        wait "${pids[$((s - 1))]}"
        judge "$round" $? "a$s"
    done
    leftovers "$round"
}

keying() {
    local round=$1 k1 k2 at
    fresh
    station k1 keying CADLOT1
    k1=$pid
    station k2 keying CADLOT1
    k2=$pid
    touch "$work/run/go"
    at=$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.1 + 0.7 * r / 32767 }')
    sleep "$at"
    kill -9 "$k1" 2>/dev/null
    wait "$k1" 2>/dev/null
    wait "$k2"
    judge "$round" $? k2
    station k3 march CADLOT1
    wait "$pid"
    judge "$round" $? k3
    leftovers "$round"
}

for ((r = 1; r <= rounds; ++r)); do
    case $which in
    new-month) new_month "$r" ;;
    keying) keying "$r" ;;
    *) new_month "$r"; keying "$r" ;;
    esac
done

echo "rounds: $rounds ($which), failed: $failed"
for line in "${!shown[@]}"; do
    printf '%6d  %s\n' "${shown[$line]}" "$line"
done | sort -rn
[ "$failed" -eq 0 ]
