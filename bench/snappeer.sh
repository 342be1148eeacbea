#!/bin/sh
# Times the snapshot readers, and the tape reader on BASIC programs, beside
# libspectrum, in the shape of bench/tapepeer.sh (whose peer and timing it
# shares through bench/peertiming.sh): bench_readfile and the lister on
# libspectrum each read and list every file of a row in one process, the
# programs taking turns for ROUNDS rounds, and the median of the time each
# reports and of its peak memory is printed per row. The rows: every
# snapshot, the SNA, Z80 and SZX files apart, the big SZX of every chunk
# alone, that SZX without the chunks libspectrum passes over (the tape, disk
# and General Sound chunks, which it does not unpack) alone, and the BASIC
# programs on tape. More than one bench_readfile may be
# named (two builds timed in the same run); the record listing of each is
# compared with the first's over every snapshot and every BASIC tape.
#
# The corpus is built once into CORPUS (kept; given again, it is reused):
# varied SNA, Z80 and SZX files (bench_readfile --generate-snapshots), the
# SZX that snapconv writes of every third SNA and Z80 file (libspectrum's
# own chunks), the SZX of every chunk (bench_readfile --generate-everychunk)
# and of the chunks both read (--generate-peerchunks; added to a corpus
# built before it)
# and BASIC programs of 3 to 400 lines written by zmakebas (a TAP file of a
# header and the program each) from texts made here.
#
# libspectrum-dev is installed with apt-get when it is missing (as root, or
# through sudo); without it (or with --no-peer) only our builds are timed,
# and the script says so. Needs fuse-emulator-utils (snapconv) and zmakebas
# to build the corpus, cc and pkg-config for the peer.
#
#   bench/snappeer.sh [--corpus DIR] [--rounds N] [--snapshots N] [--basic N] [--no-peer]
#                     BENCH_READFILE...
# --snapshots and --basic: how many files the corpus is built with (1000
# generated snapshots, 16000 BASIC programs).
set -eu

corpus=""
rounds=5
snapshots=1000
basic=16000
usepeer=1
here=$(cd "$(dirname "$0")" && pwd)
usage="[--corpus DIR] [--rounds N] [--snapshots N] [--basic N] [--no-peer] BENCH_READFILE..."
ownoption() {
    case "$1" in
    --snapshots) snapshots=$2 ;;
    --basic) basic=$2 ;;
    *) return 1 ;;
    esac
}
# shellcheck source=bench/peertiming.sh
. "$here/peertiming.sh"
readoptions "$@"
shift "$optcount"
startrun "$@"
buildpeer

# ---------------------------------------------------------------- the corpus

# BASIC texts for zmakebas: COUNT programs in FOLDER, every seventh one long.
basictexts() {
    awk -v count="$1" -v dir="$2" '
    function below(n) { return int(rand() * n) }
    BEGIN {
        srand(1)
        n = split("PRINT \"HELLO WORLD\"|LET a=a+1|POKE 23692,255|BORDER 0: PAPER 0: INK 7: CLS|" \
                  "FOR i=1 TO 8: PRINT i: NEXT i|IF a>10 THEN GO TO 10|GO SUB 9000|DATA 1,2,3,255,128,64|" \
                  "RANDOMIZE USR 32768|LOAD \"\" CODE|PRINT AT 10,5;\"SCORE: \";s|BEEP 0.1,12|" \
                  "LET b$=\"SPECTRUM\"|DIM c(20)|READ x: RESTORE|PLOT 128,88: DRAW 50,50|" \
                  "INPUT \"NAME? \";n$|CLEAR 24999|OUT 254,7|PAUSE 0|LET s=s+INT (RND*100)|" \
                  "PRINT #1;\"PRESS ANY KEY\"|DEF FN f(x)=x*x+1|LET t=PEEK 23672+256*PEEK 23673", lines, "|")
        for (f = 0; f < count; ++f) {
            file = sprintf("%s/prog%05d.bas", dir, f)
            total = 3 + below(f % 7 == 0 ? 400 : 40)
            for (l = 1; l <= total; ++l) {
                text = ""
                statements = 1 + below(3)
                for (k = 0; k < statements; ++k)
                    text = text (k ? ": " : "") (below(6) == 0 ? "REM line " l " of program " f : lines[1 + below(n)])
                print (l * 10) " " text > file
            }
            close(file)
        }
    }'
}

buildcorpus() {
    mkdir -p "$corpus"
    cd "$corpus"
    rm -rf generated snapconv big basic
    mkdir -p generated snapconv big basic
    echo "building the corpus in $corpus ..."
    "$1" --generate-snapshots "$snapshots" generated
    "$1" --generate-everychunk big/everychunk.szx
    "$1" --generate-peerchunks big/peerchunks.szx
    ls generated/*.sna generated/*.z80 | awk 'NR % 3 == 0' | while read -r f; do
        n=$(basename "$f")
        snapconv "$f" "snapconv/${n%.*}-${n##*.}.szx" >/dev/null 2>&1 || true
    done
    basictexts "$basic" "$work"
    for f in "$work"/prog*.bas; do
        n=$(basename "$f" .bas)
        zmakebas -a 10 -n "$n" -o "basic/$n.tap" "$f" >/dev/null 2>&1 || echo "zmakebas failed on $f" >&2
        rm -f "$f"
    done
    touch .complete
    cd - >/dev/null
}

if [ ! -f "$corpus/.complete" ]; then
    for tool in snapconv zmakebas; do
        command -v $tool >/dev/null || { echo "$tool is needed to build the corpus" >&2; exit 1; }
    done
    buildcorpus "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi
corpus=$(cd "$corpus" && pwd)
[ -f "$corpus/big/peerchunks.szx" ] || "$1" --generate-peerchunks "$corpus/big/peerchunks.szx"
(cd "$corpus" && find . -type f ! -name .complete | sed 's|^\./||' | LC_ALL=C sort) >"$work/all.list"
echo "corpus: $(wc -l <"$work/all.list") files, $(du -sm --apparent-size "$corpus" | cut -f1) MB in $corpus"

# ---------------------------------------------------------------- timing

setprograms "$@"
grep -v '^basic/' "$work/all.list" >"$work/snapshots.list"
grep '\.sna$' "$work/all.list" >"$work/sna.list"
grep '\.z80$' "$work/all.list" >"$work/z80.list"
grep '\.szx$' "$work/all.list" | grep -v '^big/' >"$work/szx.list"
echo big/everychunk.szx >"$work/everychunk.list"
echo big/peerchunks.szx >"$work/peerchunks.list"
grep '^basic/' "$work/all.list" >"$work/basic.list"
printheader
timerow snapshots "$work/snapshots.list"
timerow sna "$work/sna.list"
timerow z80 "$work/z80.list"
timerow szx "$work/szx.list"
timerow szx-every "$work/everychunk.list"
timerow szx-both "$work/peerchunks.list"
timerow basic-tap "$work/basic.list"

# ---------------------------------------------------------------- identity

sameidentity snapshots "$@"
sameidentity basic-tap "$@"
