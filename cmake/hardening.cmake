# The hardening a distribution gives its programs, for the release builds
# (option MOSSBELL_HARDENING, on in the release presets): a stack protector,
# checked buffer functions (_FORTIFY_SOURCE, which needs the optimiser),
# and for ELF programs stack clash protection, control-flow protection
# where the target has it, and read-only relocations bound at start (full
# RELRO). Windows programs get address randomisation and no executable
# data instead (mingw-w64's compiler fails on stack clash protection, and
# the ELF marks of control-flow protection mean nothing there). Each
# compiler option is used only when the compiler takes it, so one list
# serves every target. scripts/package adds dpkg-buildflags' own flags on
# top where that tool is present.
include(CheckCXXCompilerFlag)

function(mossbell_harden)
  set(flags -fstack-protector-strong)
  if(NOT WIN32)
    list(APPEND flags -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  endif()
  foreach(flag ${flags})
    string(MAKE_C_IDENTIFIER "MOSSBELL_TAKES${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
  # Replaces a _FORTIFY_SOURCE the compiler or the flags given may define.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  if(WIN32)
    # The stack protector's and the checked functions' library (libssp)
    # comes with the option at link time.
    add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  else()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endfunction()
