/* The practical limit of the list's reading: counts the lines of a file
 * that are exactly NAME followed by CR LF, with none of the reading rules.
 * Block reads of 1 MiB and a vector test of the name's first byte and of
 * the CR after it (AVX2), then a compare. Usage: scan NAME FILE. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <immintrin.h>

enum { block = 1 << 20 };

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* name = argv[1];
  size_t n = strlen(name);
  int fd = open(argv[2], O_RDONLY);
  char* buffer = malloc(block + n + 64);
  if (fd < 0 || buffer == NULL || n == 0) return 2;
  buffer[0] = '\n'; /* the file's start counts as a line start */
  size_t kept = 1, count = 0;
  const __m256i first = _mm256_set1_epi8(name[0]), end = _mm256_set1_epi8('\r');
  for (;;) {
    ssize_t got = read(fd, buffer + kept, block);
    if (got < 0) return 2;
    size_t size = kept + (size_t)got, at = 1;
    /* a candidate starts at `at`: the byte before it is LF, the name's
     * first byte is there, and a CR follows the name's length */
    for (; at + n + 32 <= size; at += 32) {
      __m256i a = _mm256_loadu_si256((const __m256i*)(buffer + at));
      __m256i b = _mm256_loadu_si256((const __m256i*)(buffer + at + n));
      unsigned hits = (unsigned)_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, end)));
      for (; hits != 0; hits &= hits - 1) {
        const char* p = buffer + at + __builtin_ctz(hits);
        if (p[-1] == '\n' && memcmp(p, name, n) == 0) ++count;
      }
    }
    if (got == 0) {
      for (; at + n < size; ++at) {
        const char* p = buffer + at;
        if (p[-1] == '\n' && p[n] == '\r' && memcmp(p, name, n) == 0) ++count;
      }
      break;
    }
    /* keep the bytes not yet looked at, with the one before them */
    memmove(buffer, buffer + at - 1, size - at + 1);
    kept = size - at + 1;
  }
  printf("%zu\n", count);
  return 0;
}
