/* The floors a run is measured against: the same observable work as a run,
 * done as plainly as C allows. It writes a 155-byte history beside
 * FLOOR.DAT and renames it over it, writes a 1,195-byte bulletin LAST.ans,
 * starts the converter through the shell as a run does, appends the two
 * lines to LAST.mec and starts the compiler the same way. "durable" also
 * flushes the new history and the directory to the disk, as a run does;
 * without it (the spawn floor) nothing is flushed. Run in a board directory. */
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

static int writeFile(const char* name, int flags, size_t size, int durable) {
  char bytes[2048];
  memset(bytes, 'x', sizeof bytes);
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0 || write(fd, bytes, size) != (ssize_t)size) return 1;
  if (durable && fsync(fd) != 0) return 1;
  return close(fd);
}

static int replaceHistory(int durable) {
  if (writeFile("FLOOR.NEW", O_TRUNC, 155, durable) != 0) return 1;
  if (rename("FLOOR.NEW", "FLOOR.DAT") != 0) return 1;
  if (!durable) return 0;
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  return close(dir);
}

int main(int argc, char** argv) {
  int durable = argc > 1 && strcmp(argv[1], "durable") == 0;
  if (replaceHistory(durable) != 0 || writeFile("LAST.ans", O_TRUNC, 1195, 0) != 0) return 1;
  if (run("ansi2mec", "LAST.ans") != 0) return 1;
  int mec = open("LAST.mec", O_WRONLY | O_APPEND | O_CLOEXEC);
  if (mec < 0 || write(mec, "\r\n[repeat] [10][enter]\r\n", 24) != 24 || close(mec) != 0) {
    return 1;
  }
  return run("mecca", "LAST.mec");
}
