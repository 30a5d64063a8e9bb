// A preload library in which every allocation of the C library fails, from
// the very first one: a program started with it has no memory at all.
#include <cerrno>
#include <cstddef>

extern "C" {

void* malloc(std::size_t) {
  errno = ENOMEM;
  return nullptr;
}
void* calloc(std::size_t, std::size_t) {
  errno = ENOMEM;
  return nullptr;
}
void* realloc(void*, std::size_t) {
  errno = ENOMEM;
  return nullptr;
}
void* aligned_alloc(std::size_t, std::size_t) {
  errno = ENOMEM;
  return nullptr;
}
int posix_memalign(void**, std::size_t, std::size_t) {
  return ENOMEM;
}
void* memalign(std::size_t, std::size_t) {
  errno = ENOMEM;
  return nullptr;
}
void free(void*) {}

}  // extern "C"
