# The shared part of a cross build for another Linux machine with Debian's
# cross compilers, included by a toolchain file that sets MOSSBELL_TRIPLE
# (the GNU triple, e.g. aarch64-linux-gnu) and CMAKE_SYSTEM_PROCESSOR, and
# MOSSBELL_LOADER (the target's dynamic loader, e.g. ld-linux-aarch64.so.1).
#
# The tests run under qemu's user mode. qemu is started with -L / (no path
# of the program is translated: translating them, qemu can hang when a
# threaded program forks) and the target's loader is named as the program,
# with the target's libraries from /usr/TRIPLE/lib. tests/CMakeLists.txt
# puts the same command in front of the built programs that the tests start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MOSSBELL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MOSSBELL_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${MOSSBELL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the target's libraries only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${MOSSBELL_TRIPLE}/pkgconfig:/usr/${MOSSBELL_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
string(REGEX REPLACE "-.*" "" MOSSBELL_QEMU_CPU ${CMAKE_SYSTEM_PROCESSOR})
set(CMAKE_CROSSCOMPILING_EMULATOR
  /usr/bin/qemu-${MOSSBELL_QEMU_CPU} -L /
  /usr/${MOSSBELL_TRIPLE}/lib/${MOSSBELL_LOADER} --library-path /usr/${MOSSBELL_TRIPLE}/lib)
