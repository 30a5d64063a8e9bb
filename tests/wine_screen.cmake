# Included from tests/CMakeLists.txt right after the screen tests: the
# terminal emulator both screen test programs read the screen back through,
# and the screen tests of the Windows build.

# The emulator on a pseudo-terminal's master side (tests/support/emulated_screen.cpp).
# The launcher it starts programs with (support/program.cpp) is compiled
# into each test program, which names the programs it runs.
add_library(mossbell_emulated_screen STATIC support/emulated_screen.cpp)
target_link_libraries(mossbell_emulated_screen PUBLIC mossbell_test_support PkgConfig::VTERM)
target_link_libraries(mossbell_screen_tests PRIVATE mossbell_emulated_screen)
# The screens both builds draw (cases/screen_cases.cpp), stated once and
# compiled into both screen test programs; each defines the fixture's
# launch on the terminal.
target_sources(mossbell_screen_tests PRIVATE cases/screen_cases.cpp)

# The Windows build's mossbell.exe under wine on a pseudo-terminal, read back
# through the emulator. A Linux program: it runs the build that the
# environment variable MOSSBELL_WINDOWS_BUILD names (the Windows build
# directory), and skips, saying why, when that is not set or wine is not
# installed. Its tests carry the label `wine`: `ctest -L wine` runs them,
# `ctest -LE wine` leaves them out. Their names begin with "wine:", since the
# screen cases have the same names in both screen programs.
add_executable(mossbell_wine_screen_tests wine_screen_test.cpp cases/screen_cases.cpp
  support/program.cpp support/shared_programs.cpp)
# The launcher needs a Linux program to name; these tests start wine instead.
target_compile_definitions(mossbell_wine_screen_tests PRIVATE
  MOSSBELL_BINARY="$<TARGET_FILE:mossbell>")
target_link_libraries(mossbell_wine_screen_tests PRIVATE mossbell_emulated_screen util
  GTest::gtest_main)
gtest_discover_tests(mossbell_wine_screen_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "wine:"
  PROPERTIES TIMEOUT 60 LABELS wine)
