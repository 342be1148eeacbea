/* Lists tape and snapshot files through libspectrum, the peer that
 * bench/tapepeer.sh and bench/snappeer.sh time beside bench_readfile: every
 * file read whole into memory and identified; a snapshot read by
 * libspectrum_snap_read and its machine, registers, ports and RAM pages
 * listed, anything else read by libspectrum_tape_read and its blocks walked,
 * all in one process. Built by those scripts only (against
 * libspectrum-dev), never by the project's build.
 *
 *   speclist FILE...
 *
 * Standard output, tab-separated, with the file first (only with several
 * FILEs): for a tape one line per block: index, block id, libspectrum's
 * description, data length (blocks with data), pause in ms (blocks with
 * one); for a snapshot a line of the machine, one of the registers, one of
 * the ports and one per RAM page of a 128K machine that the snapshot holds.
 * Standard error, one line per file (the result, the number of blocks or
 * pages, the time), then the total time and the peak memory of the
 * process. Exits 1 when a file cannot be read. */
#include <libspectrum.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static double now(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int readwhole(const char *name, unsigned char **buffer, size_t *length)
{
  FILE *f = fopen(name, "rb");
  long size;
  if (!f)
    return 0;
  if (fseek(f, 0, SEEK_END) || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET)) {
    fclose(f);
    return 0;
  }
  *buffer = malloc(size ? (size_t)size : 1);
  if (!*buffer || fread(*buffer, 1, (size_t)size, f) != (size_t)size) {
    free(*buffer);
    fclose(f);
    return 0;
  }
  fclose(f);
  *length = (size_t)size;
  return 1;
}

static int hasdata(libspectrum_tape_type type)
{
  switch (type) {
  case LIBSPECTRUM_TAPE_BLOCK_ROM:
  case LIBSPECTRUM_TAPE_BLOCK_TURBO:
  case LIBSPECTRUM_TAPE_BLOCK_PURE_DATA:
  case LIBSPECTRUM_TAPE_BLOCK_RAW_DATA:
  case LIBSPECTRUM_TAPE_BLOCK_RLE_PULSE:
  case LIBSPECTRUM_TAPE_BLOCK_CUSTOM:
    return 1;
  default:
    return 0;
  }
}

static int haspause(libspectrum_tape_type type)
{
  switch (type) {
  case LIBSPECTRUM_TAPE_BLOCK_ROM:
  case LIBSPECTRUM_TAPE_BLOCK_TURBO:
  case LIBSPECTRUM_TAPE_BLOCK_PURE_DATA:
  case LIBSPECTRUM_TAPE_BLOCK_RAW_DATA:
  case LIBSPECTRUM_TAPE_BLOCK_GENERALISED_DATA:
  case LIBSPECTRUM_TAPE_BLOCK_PAUSE:
  case LIBSPECTRUM_TAPE_BLOCK_MESSAGE:
    return 1;
  default:
    return 0;
  }
}

/* The snapshot of a file identified as one: its state listed. */
static void listsnapshot(const char *name, int several, const unsigned char *buffer, size_t length,
                         libspectrum_id_t type, double start)
{
  libspectrum_snap *snap = libspectrum_snap_alloc();
  libspectrum_error error = libspectrum_snap_read(snap, buffer, length, type, name);
  const char *prefix = several ? name : "";
  const char *tab = several ? "\t" : "";
  int pages = 0, page;

  if (error == LIBSPECTRUM_ERROR_NONE) {
    printf("%s%smachine\t%s\n", prefix, tab, libspectrum_machine_name(libspectrum_snap_machine(snap)));
    printf("%s%sregisters\t%02X %02X %04X %04X %04X %02X %02X %04X %04X %04X %04X %04X %04X %04X %02X %02X %d %d %d\n",
           prefix, tab, libspectrum_snap_a(snap), libspectrum_snap_f(snap), libspectrum_snap_bc(snap),
           libspectrum_snap_de(snap), libspectrum_snap_hl(snap), libspectrum_snap_a_(snap),
           libspectrum_snap_f_(snap), libspectrum_snap_bc_(snap), libspectrum_snap_de_(snap),
           libspectrum_snap_hl_(snap), libspectrum_snap_ix(snap), libspectrum_snap_iy(snap),
           libspectrum_snap_sp(snap), libspectrum_snap_pc(snap), libspectrum_snap_i(snap), libspectrum_snap_r(snap),
           libspectrum_snap_im(snap), libspectrum_snap_iff1(snap), libspectrum_snap_iff2(snap));
    printf("%s%sports\t%d %02X %02X\n", prefix, tab, libspectrum_snap_out_ula(snap) & 7,
           libspectrum_snap_out_128_memoryport(snap), libspectrum_snap_out_plus3_memoryport(snap));
    for (page = 0; page < 8; ++page)
      if (libspectrum_snap_pages(snap, page)) {
        printf("%s%spage\t%d\t16384\n", prefix, tab, page);
        ++pages;
      }
  }
  libspectrum_snap_free(snap);
  fprintf(stderr, "%s: result %d, %d pages, %.3f ms\n", name, (int)error, pages, (now() - start) * 1000.0);
}

static int listone(const char *name, int several)
{
  double start = now();
  unsigned char *buffer = NULL;
  size_t length = 0;
  libspectrum_id_t type;
  libspectrum_class_t class;
  libspectrum_tape *tape;
  libspectrum_tape_iterator it;
  libspectrum_tape_block *block;
  libspectrum_error error;
  int count = 0;
  char text[256];

  if (!readwhole(name, &buffer, &length)) {
    fprintf(stderr, "%s: cannot be read\n", name);
    return 0;
  }
  if (libspectrum_identify_file_with_class(&type, &class, name, buffer, length) == LIBSPECTRUM_ERROR_NONE &&
      class == LIBSPECTRUM_CLASS_SNAPSHOT) {
    listsnapshot(name, several, buffer, length, type, start);
    free(buffer);
    return 1;
  }
  tape = libspectrum_tape_alloc();
  error = libspectrum_tape_read(tape, buffer, length, LIBSPECTRUM_ID_UNKNOWN, name);
  free(buffer);
  if (error == LIBSPECTRUM_ERROR_NONE) {
    for (block = libspectrum_tape_iterator_init(&it, tape); block; block = libspectrum_tape_iterator_next(&it)) {
      libspectrum_tape_type type = libspectrum_tape_block_type(block);
      if (libspectrum_tape_block_description(text, sizeof text, block) != LIBSPECTRUM_ERROR_NONE)
        text[0] = '\0';
      if (several)
        printf("%s\t", name);
      printf("%d\t%d\t%s\t", count, (int)type, text);
      if (hasdata(type))
        printf("%zu", libspectrum_tape_block_data_length(block));
      putchar('\t');
      if (haspause(type))
        printf("%u", (unsigned)libspectrum_tape_block_pause(block));
      putchar('\n');
      ++count;
    }
  }
  libspectrum_tape_free(tape);
  fprintf(stderr, "%s: result %d, %d blocks, %.3f ms\n", name, (int)error, count, (now() - start) * 1000.0);
  return 1;
}

int main(int argc, char **argv)
{
  double start = now();
  struct rusage usage;
  int i, ok = 1;

  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  if (libspectrum_init() != LIBSPECTRUM_ERROR_NONE) {
    fprintf(stderr, "libspectrum_init failed\n");
    return 1;
  }
  for (i = 1; i < argc; ++i)
    ok = listone(argv[i], argc > 2) && ok;
  memset(&usage, 0, sizeof usage);
  getrusage(RUSAGE_SELF, &usage);
  fprintf(stderr, "%d files, %.3f s, peak memory %.1f MiB\n", argc - 1, now() - start,
          (double)usage.ru_maxrss / 1024.0);
  return ok ? 0 : 1;
}
