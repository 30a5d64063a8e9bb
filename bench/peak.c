/* Starts a program, waits for it and prints its peak resident set (KiB)
 * as wait4 reports it. A launcher this small keeps its own size out of the
 * figure. Usage: peak PROGRAM [ARGUMENT...] */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  pid_t child;
  if (posix_spawn(&child, argv[1], &actions, NULL, argv + 1, environ) != 0) return 2;
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 2;
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
