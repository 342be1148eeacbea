#!/bin/sh
# Times the assembler beside sjasmplus on one generated source: the source
# in the spelling both read alike (bench_asmfile --generate-common), or the
# plain one (--generate-plain), or the project-shaped one in our own spelling
# (--generate-real, which sjasmplus does not read alike: our builds only),
# each program run RUNS times in turn (A B A B
# ...), the bytes of every program compared with the first's, and the
# median time and peak memory (/usr/bin/time -v) of each printed. More than
# one bench_asmfile may be named (two builds timed in the same run).
# Without sjasmplus on PATH (or in SJASMPLUS) only our builds are timed.
#
#   bench/peercompare.sh [--lines N] [--runs N] [--kind common|plain|real] BENCH_ASMFILE...
set -eu

lines=200000
runs=7
kind=common
while [ $# -gt 0 ]; do
    case "$1" in
    --lines) lines=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--lines N] [--runs N] [--kind common|plain|real] BENCH_ASMFILE..." >&2
    exit 2
fi
case "$kind" in
common | plain | real) ;;
*) echo "unknown kind $kind (common, plain or real)" >&2; exit 2 ;;
esac
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }

peer=${SJASMPLUS:-$(command -v sjasmplus || true)}
if [ "$kind" = real ]; then
    [ -z "$peer" ] || echo "sjasmplus does not read the project-shaped source alike: timing our builds alone"
    peer=""
elif [ -z "$peer" ]; then
    echo "sjasmplus is not on PATH (nor named by SJASMPLUS): timing our builds alone"
fi

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
source="$work/source.asm"
"$1" --generate-$kind "$lines" "$source"
echo "source: --generate-$kind $lines ($(wc -c <"$source") bytes), $runs runs each"

# The programs: "name|command" with @OUT@ for the output file.
programs=""
i=0
for bin in "$@"; do
    i=$((i + 1))
    programs="$programs
tamsel$i|$bin $source @OUT@"
done
if [ -n "$peer" ]; then
    programs="$programs
sjasmplus|$peer --nologo --msg=err --raw=@OUT@ $source"
fi
programs=$(printf '%s\n' "$programs" | sed '/^$/d')

run=1
while [ "$run" -le "$runs" ]; do
    printf '%s\n' "$programs" | while IFS='|' read -r name command; do
        out="$work/$name.bin"
        cmd=$(printf '%s' "$command" | sed "s|@OUT@|$out|")
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        if ! /usr/bin/time -v -o "$work/$name.time" $cmd >"$work/$name.log" 2>&1; then
            echo "$name failed:" >&2
            head -n 20 "$work/$name.log" >&2
            exit 1
        fi
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l >>"$work/$name.seconds"
        sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/$name.time" >>"$work/$name.kib"
    done
    run=$((run + 1))
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

first=""
printf '%-10s %10s %12s  %s\n' program "median s" "peak MiB" bytes
printf '%s\n' "$programs" | while IFS='|' read -r name command; do
    out="$work/$name.bin"
    [ -n "$first" ] || first=$out
    if cmp -s "$first" "$out"; then same="same bytes ($(wc -c <"$out"))"; else same="BYTES DIFFER from the first"; fi
    seconds=$(median "$work/$name.seconds")
    mib=$(echo "$(median "$work/$name.kib") / 1024" | bc -l)
    printf '%-10s %10.3f %12.1f  %s\n' "$name" "$seconds" "$mib" "$same"
done
