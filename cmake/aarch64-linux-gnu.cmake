# Cross build for 64-bit ARM Linux (Debian's arm64), tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MOSSBELL_TRIPLE aarch64-linux-gnu)
set(MOSSBELL_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
