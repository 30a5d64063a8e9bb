# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf: 32-bit long and pointers), tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MOSSBELL_TRIPLE arm-linux-gnueabihf)
set(MOSSBELL_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
