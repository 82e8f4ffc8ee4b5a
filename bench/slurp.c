/* Reference for reading a large file: read() it whole into one buffer, then count its lines
 * with memchr. What the credential helper does to a big file should cost about this much. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: slurp FILE\n", stderr);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror("slurp");
    return 1;
  }
  size_t capacity = (size_t)st.st_size + 1, size = 0;
  char* buffer = malloc(capacity);
  for (;;) {
    if (buffer == NULL) {
      perror("slurp");
      return 1;
    }
    if (size == capacity) {
      capacity *= 2;
      buffer = realloc(buffer, capacity);
      continue;
    }
    ssize_t n = read(fd, buffer + size, capacity - size);
    if (n < 0) {
      perror("slurp");
      return 1;
    }
    if (n == 0) {
      break;
    }
    size += (size_t)n;
  }
  close(fd);
  size_t lines = 0;
  for (const char *at = buffer, *end = buffer + size; at < end; ++lines) {
    const char* feed = memchr(at, '\n', (size_t)(end - at));
    at = feed != NULL ? feed + 1 : end;
  }
  printf("%zu\n", lines);
  free(buffer);
  return 0;
}
