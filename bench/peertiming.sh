# What bench/tapepeer.sh and bench/snappeer.sh share, sourced by both: the
# peer (a lister on libspectrum, bench/speclist.c, built into the work
# folder), the programs timed in turn over the rows of a corpus, and the
# check that every build of ours lists the same records as the first.
#
# The caller sets: here (the bench folder), usepeer (1 or 0), corpus (empty
# for one in the scratch folder), rounds, usage and ownoption; it calls
# readoptions "$@" and shifts the options away, then startrun BENCH_READFILE...
# (which makes the scratch folder, work), buildpeer, then setprograms
# BENCH_READFILE..., then timerow ROW LIST for each row (LIST a file of names
# relative to the corpus), then sameidentity ROW BENCH_READFILE...

# Reads the options both scripts take (--corpus DIR, --rounds N, --no-peer)
# and those of the caller, which its ownoption NAME VALUE sets (false when
# the option is not its own; each takes a value); optcount is set to how
# many words were options, for the caller to shift. Without a program after
# them the caller's usage (its options and programs) is said.
readoptions() {
    optcount=0
    while [ $# -gt 0 ]; do
        case "$1" in
        --corpus) corpus=$2; taken=2 ;;
        --rounds) rounds=$2; taken=2 ;;
        --no-peer) usepeer=0; taken=1 ;;
        --) optcount=$((optcount + 1)); shift; break ;;
        -*)
            if [ $# -ge 2 ] && ownoption "$1" "$2"; then
                taken=2
            else
                echo "unknown option $1" >&2
                exit 2
            fi
            ;;
        *) break ;;
        esac
        optcount=$((optcount + taken))
        shift "$taken"
    done
    if [ $# -eq 0 ]; then
        echo "usage: $0 $usage" >&2
        exit 2
    fi
}

# Checks that each of our builds is a program and that /usr/bin/time is
# there; makes the scratch folder, removed at the end unless KEEP is set, and
# puts the corpus in it when none is given.
startrun() {
    for bin in "$@"; do
        [ -x "$bin" ] || { echo "$bin is not a program" >&2; exit 2; }
    done
    [ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }
    work=$(mktemp -d)
    trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
    [ -n "$corpus" ] || corpus="$work/corpus"
}

# Runs a command as root, through sudo when not root already.
asroot() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else return 1; fi
}

# Sets peer to the lister on libspectrum, installing libspectrum-dev with
# apt-get when it is missing; empty (and said) when there is none.
buildpeer() {
    peer=""
    if [ "$usepeer" -eq 1 ]; then
        if ! pkg-config --exists libspectrum 2>/dev/null; then
            echo "installing libspectrum-dev (the peer) ..."
            asroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                libspectrum-dev >"$work/apt.log" 2>&1 || true
        fi
        if pkg-config --exists libspectrum 2>/dev/null; then
            # shellcheck disable=SC2046
            if cc -O2 -o "$work/speclist" "$here/speclist.c" $(pkg-config --cflags --libs libspectrum) \
                2>"$work/cc.log"; then
                peer="$work/speclist"
                echo "peer: libspectrum $(pkg-config --modversion libspectrum) ($peer)"
            else
                echo "the libspectrum lister does not build:" >&2
                cat "$work/cc.log" >&2
            fi
        fi
        [ -n "$peer" ] || echo "libspectrum-dev is not installed and could not be: timing our builds alone"
    else
        echo "--no-peer: timing our builds alone"
    fi
}

# The programs: "name|command", tamsel1, tamsel2, ... and the peer last.
setprograms() {
    programs=""
    i=0
    for bin in "$@"; do
        i=$((i + 1))
        programs="$programs
tamsel$i|$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
    done
    [ -z "$peer" ] || programs="$programs
libspectrum|$peer"
    programs=$(printf '%s\n' "$programs" | sed '/^$/d')
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printheader() {
    echo "$rounds rounds, the programs in turn; median of the time each program reports, peak memory"
    printf '%-14s %6s %9s %-12s %9s %9s %8s\n' row files MB program seconds MiB "x peer"
}

# Runs every program over a row's files ROUNDS times in turn; prints the row.
timerow() {
    row=$1
    list=$2
    megabytes=$(cd "$corpus" && xargs -d '\n' du -cb --apparent-size <"$list" | awk '$2 == "total" { t += $1 } END { printf "%.1f", t / 1e6 }')
    run=1
    while [ "$run" -le "$rounds" ]; do
        printf '%s\n' "$programs" | while IFS='|' read -r name command; do
            # One process for all the files; the listing goes to a file. A
            # file that does not read makes the exit code 1: the run counts.
            (
                cd "$corpus"
                set -f
                IFS='
'
                # shellcheck disable=SC2046
                /usr/bin/time -f '%M' -o "$work/$name.kib1" "$command" $(cat "$list") \
                    >"$work/$name.out" 2>"$work/$name.err" || true
            )
            tail -n 1 "$work/$name.err" | sed -n 's/.*files, \([0-9.]*\) s, .*/\1/p' >>"$work/$row.$name.seconds"
            tail -n 1 "$work/$name.kib1" >>"$work/$row.$name.kib"
            [ "$run" -gt 1 ] || cp "$work/$name.out" "$work/$row.$name.listing"
        done
        run=$((run + 1))
    done
    peertime=""
    [ -z "$peer" ] || peertime=$(median "$work/$row.libspectrum.seconds")
    printf '%s\n' "$programs" | while IFS='|' read -r name command; do
        seconds=$(median "$work/$row.$name.seconds")
        mib=$(echo "$(median "$work/$row.$name.kib") / 1024" | bc -l)
        ratio=""
        [ -z "$peertime" ] || ratio=$(echo "$seconds / $peertime" | bc -l)
        printf '%-14s %6d %9s %-12s %9.3f %9.1f %8s\n' "$row" "$(wc -l <"$list")" "$megabytes" "$name" \
            "$seconds" "$mib" "$(printf '%.2f' "${ratio:-0}" | sed 's/^0.00$//')"
    done
}

# With more than one build of ours: whether each lists the records of the
# row ROW as the first does.
sameidentity() {
    row=$1
    shift
    [ $# -gt 1 ] || return 0
    i=1
    for bin in "$@"; do
        if [ "$i" -gt 1 ]; then
            if cmp -s "$work/$row.tamsel1.listing" "$work/$row.tamsel$i.listing"; then
                echo "tamsel$i lists the same records as tamsel1 ($(wc -l <"$work/$row.tamsel1.listing") records)"
            else
                echo "tamsel$i lists OTHER records than tamsel1:"
                diff "$work/$row.tamsel1.listing" "$work/$row.tamsel$i.listing" | head -n 20
            fi
        fi
        i=$((i + 1))
    done
}
