/* The floors a run is measured against: what any program doing this job
 * must spend. "spawn" starts the converter and the compiler through the
 * shell as mossbell does and waits for each; "durable" does that and also
 * writes a 15-line file beside the history, flushes it, renames it over the
 * history and flushes the directory. Run in a board directory. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int run(const char* program, const char* path) {
  char script[64];
  snprintf(script, sizeof script, "%s \"$1\"", program);
  char* argv[] = {"sh", "-c", script, "sh", (char*)path, NULL};
  pid_t child;
  if (posix_spawn(&child, "/bin/sh", NULL, NULL, argv, environ) != 0) return 1;
  int status;
  return waitpid(child, &status, 0) == child ? 0 : 1;
}

static int replaceHistory(void) {
  int fd = open("FLOOR.NEW", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  char lines[30];
  for (int i = 0; i < 15; ++i) memcpy(lines + 2 * i, "\r\n", 2);
  if (write(fd, lines, sizeof lines) != (ssize_t)sizeof lines || fsync(fd) != 0) return 1;
  if (close(fd) != 0 || rename("FLOOR.NEW", "FLOOR.DAT") != 0) return 1;
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return 1;
  return close(dir);
}

int main(int argc, char** argv) {
  int durable = argc > 1 && strcmp(argv[1], "durable") == 0;
  if (durable && replaceHistory() != 0) return 1;
  return run("ansi2mec", "LAST.ans") | run("mecca", "LAST.mec");
}
