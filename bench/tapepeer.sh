#!/bin/sh
# Times the tape readers beside libspectrum: bench_readfile and a small
# lister on libspectrum (bench/speclist.c, built here into the work folder;
# what the two peer scripts share is in bench/peertiming.sh) each read every file of a row in one process, the programs taking turns
# (A B A B ...) for ROUNDS rounds, and the median of the time each reports
# (from its start to its last file read and listed) and of its peak memory is
# printed per row. The rows: the whole corpus, the corpus but its big files
# (where the work per record counts most), the big TZX of 256-byte blocks
# alone (many small blocks: the work per record and nothing else), and the
# three big CSW recordings alone (2.00 Z-RLE, 2.00 RLE, 1.01). More than one bench_readfile
# may be named (two builds timed in the same run); the record listing of
# each is compared with the first's over the whole corpus (every record's
# type, number, length, address, CRC-32, pause, name and information).
#
# The corpus is built once into CORPUS (kept; given again, it is reused):
# varied TAP files (bench_readfile --generate-tap), TZX and PZX files our
# writers make of some of them, tapeconv's TZX of others and its CSW
# recordings (2.00 Z-RLE) of small ones, each also recoded as 2.00 RLE and
# 1.01 (bench_tapefile --recode-csw), big TZX files and the big recordings
# (bench_tapefile), a few damaged files made here, and the tape files of
# libspectrum's test folder when --libspectrum-tests names one.
#
# libspectrum-dev is installed with apt-get when it is missing (as root, or
# through sudo); without it (or with --no-peer) only our builds are timed,
# and the script says so. Needs fuse-emulator-utils (tapeconv) to build the
# corpus, cc and pkg-config for the peer.
#
#   bench/tapepeer.sh [--corpus DIR] [--rounds N] [--libspectrum-tests DIR] [--no-peer]
#                     BENCH_READFILE...
# bench_tapefile is taken from beside the first BENCH_READFILE (or BENCH_TAPEFILE).
set -eu

corpus=""
rounds=5
spectests=""
usepeer=1
here=$(cd "$(dirname "$0")" && pwd)
usage="[--corpus DIR] [--rounds N] [--libspectrum-tests DIR] [--no-peer] BENCH_READFILE..."
ownoption() {
    case "$1" in
    --libspectrum-tests) spectests=$2 ;;
    *) return 1 ;;
    esac
}
# shellcheck source=bench/peertiming.sh
. "$here/peertiming.sh"
readoptions "$@"
shift "$optcount"
startrun "$@"
# The programs run from inside the corpus: their names made absolute.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
tapefile=${BENCH_TAPEFILE:-$(dirname "$1")/bench_tapefile}
[ -x "$tapefile" ] || { echo "bench_tapefile is needed beside $1 (or in BENCH_TAPEFILE)" >&2; exit 1; }
tapefile=$(absolute "$tapefile")

# ---------------------------------------------------------------- the peer

buildpeer

# ---------------------------------------------------------------- the corpus

# Every Nth file of a sorted list, from the Kth.
every() { awk -v n="$1" -v k="$2" 'NR % n == k'; }

buildcorpus() {
    mkdir -p "$corpus"
    cd "$corpus"
    rm -rf tap tzx pzx tapeconv-tzx csw big edge libspectrum
    mkdir -p tzx pzx tapeconv-tzx csw big edge libspectrum
    echo "building the corpus in $corpus ..."
    "$1" --generate-tap 2000 tap
    # Our writers' TZX and PZX of a fifth of the TAP files each.
    ls tap/*.tap | every 5 0 | while read -r f; do
        n=$(basename "$f" .tap)
        "$1" -w "tzx/$n.tzx" "$f" >/dev/null 2>&1 || true
    done
    ls tap/*.tap | every 5 1 | while read -r f; do
        n=$(basename "$f" .tap)
        "$1" -w "pzx/$n.pzx" "$f" >/dev/null 2>&1 || true
    done
    # tapeconv's TZX of a seventh, its CSW of the small ones among every 12th
    # (its CSW writer takes seconds for a big tape).
    ls tap/*.tap | every 7 3 | while read -r f; do
        tapeconv "$f" "tapeconv-tzx/$(basename "$f" .tap).tzx" >/dev/null 2>&1 || true
    done
    find tap -name '*.tap' -size +1k -size -60k | sort | every 12 0 | while read -r f; do
        n=$(basename "$f" .tap)
        tapeconv "$f" "csw/$n-zrle.csw" >/dev/null 2>&1 || continue
        "$tapefile" --recode-csw "csw/$n-zrle.csw" "csw/$n-rle.csw" rle >/dev/null
        "$tapefile" --recode-csw "csw/$n-zrle.csw" "csw/$n-v1.csw" 1.01 >/dev/null
    done
    # The big files: TZX of standard blocks (1-48 KB, and 256 bytes each),
    # and about 92 M pulses of standard-speed signal as 2.00 Z-RLE (about
    # 6.6 MB), 2.00 RLE and 1.01 (about 92 MB each).
    "$tapefile" --generate-tzx 20 big/blocks.tzx >/dev/null
    "$tapefile" --generate-tzx 10 big/small-blocks.tzx 256 >/dev/null
    "$tapefile" --generate-csw 490 big/big-zrle.csw zrle 40 >/dev/null
    "$tapefile" --recode-csw big/big-zrle.csw big/big-rle.csw rle >/dev/null
    "$tapefile" --recode-csw big/big-zrle.csw big/big-v1.csw 1.01 >/dev/null
    # Damaged files: cut, bad signatures, lengths past the end.
    head -c 1000 tap/tape0001.tap >edge/cut.tap
    f=$(ls tzx/*.tzx | head -n 1)
    head -c 700 "$f" >edge/cut.tzx
    printf 'ZXTape!\032\001\024\377junk' >edge/badblock.tzx
    printf 'PZXT\002\000\000\000\001\000' >edge/short.pzx
    printf 'Compressed Square Wave\032\002\000' >edge/cut.csw
    head -c 5000 big/big-zrle.csw >edge/cut-zrle.csw
    printf 'Compressed Square Tape\032\001\001' >edge/badsignature.csw
    : >edge/empty.tap
    : >edge/empty.tzx
    if [ -n "$spectests" ]; then
        for f in "$spectests"/*.tap "$spectests"/*.tzx "$spectests"/*.pzx "$spectests"/*.csw; do
            [ -f "$f" ] && cp "$f" libspectrum/
        done
        if [ -f "$spectests/complete-tzx.pl" ] && command -v perl >/dev/null; then
            perl "$spectests/complete-tzx.pl" >libspectrum/complete.tzx || rm -f libspectrum/complete.tzx
        fi
    fi
    touch .complete
    cd - >/dev/null
}

if [ ! -f "$corpus/.complete" ]; then
    command -v tapeconv >/dev/null || { echo "tapeconv is needed to build the corpus (fuse-emulator-utils)" >&2; exit 1; }
    buildcorpus "$(absolute "$1")"
fi
corpus=$(cd "$corpus" && pwd)
(cd "$corpus" && find . -type f ! -name .complete | sed 's|^\./||' | LC_ALL=C sort) >"$work/all.list"
echo "corpus: $(wc -l <"$work/all.list") files, $(du -sm --apparent-size "$corpus" | cut -f1) MB in $corpus"

# ---------------------------------------------------------------- timing

setprograms "$@"
grep -v '^big/' "$work/all.list" >"$work/small.list"
echo big/small-blocks.tzx >"$work/smallblocks.list"
echo big/big-zrle.csw >"$work/zrle.list"
echo big/big-rle.csw >"$work/rle.list"
echo big/big-v1.csw >"$work/v1.list"
printheader
timerow corpus "$work/all.list"
timerow small-files "$work/small.list"
timerow small-blocks "$work/smallblocks.list"
timerow csw-zrle "$work/zrle.list"
timerow csw-rle "$work/rle.list"
timerow csw-1.01 "$work/v1.list"

# ---------------------------------------------------------------- identity

sameidentity corpus "$@"
