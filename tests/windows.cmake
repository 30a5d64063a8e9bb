# Whole-program tests of the Windows build: the built programs run in
# temporary board directories through the launcher of
# support/windows_program.cpp, with the stand-in converter and compiler (one
# small program, copied under each name) first on PATH.

# The stand-in converter, compiler and command interpreter: the C++ and
# Windows libraries only, linked statically.
add_executable(mossbell_stand_in support/stand_in.cpp)
target_link_options(mossbell_stand_in PRIVATE -static)

# The built programs as the tests name them. A build on a POSIX host runs the
# tests under wine, where the host's root is drive Z:.
if(CMAKE_HOST_WIN32)
  set(MOSSBELL_TEST_ROOT "")
else()
  set(MOSSBELL_TEST_ROOT "Z:")
endif()

# The cases every system runs (cases/whole_program_cases.cpp,
# cases/run_end_cases.cpp, cases/reinstall_cases.cpp) go through this
# launcher; windows_program_test.cpp adds what only Windows has.
add_executable(mossbell_windows_program_tests
  windows_program_test.cpp
  cases/whole_program_cases.cpp
  cases/run_end_cases.cpp
  cases/reinstall_cases.cpp
  support/windows_program.cpp
)
target_include_directories(mossbell_windows_program_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cases/windows)
target_compile_definitions(mossbell_windows_program_tests PRIVATE
  MOSSBELL_FIXTURES="${MOSSBELL_TEST_ROOT}${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  MOSSBELL_BINARY="${MOSSBELL_TEST_ROOT}$<TARGET_FILE:mossbell>"
  MOSSBELL_INSTALL_BINARY="${MOSSBELL_TEST_ROOT}$<TARGET_FILE:mossbell-install>"
  MOSSBELL_STAND_IN="${MOSSBELL_TEST_ROOT}$<TARGET_FILE:mossbell_stand_in>")
target_link_libraries(mossbell_windows_program_tests PRIVATE
  mossbell_test_support GTest::gtest_main)
add_dependencies(mossbell_windows_program_tests mossbell mossbell-install mossbell_stand_in)
gtest_discover_tests(mossbell_windows_program_tests DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120)
