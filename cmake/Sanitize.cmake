# -DTAVIMOR_SANITIZE=ON builds every target (program, libraries, tests, benchmarks,
# corpus replays) with AddressSanitizer and UndefinedBehaviorSanitizer, and gives the
# tests the leak suppressions of the system libraries. SANITIZE=1 ./scripts/test
# sets it up with clang 14.
option(TAVIMOR_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(TAVIMOR_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)

if(TAVIMOR_SANITIZE)
  # Undefined behaviour stops the program at once, like a memory error; frame
  # pointers keep the reports' stacks whole.
  set(tavimor_sanitize_flags
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS ${tavimor_sanitize_flags})
  list(JOIN CMAKE_REQUIRED_FLAGS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${tavimor_sanitize_flags})
  check_cxx_source_compiles("int main() { return 0; }" TAVIMOR_SANITIZERS_LINK)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT TAVIMOR_SANITIZERS_LINK)
    message(FATAL_ERROR "TAVIMOR_SANITIZE: ${CMAKE_CXX_COMPILER} cannot link with "
      "-fsanitize=address,undefined (clang 14 needs libclang-rt-14-dev, gcc 12 libasan8 "
      "and libubsan1)")
  endif()
  add_compile_options(${tavimor_sanitize_flags})
  add_link_options(${tavimor_sanitize_flags})
endif()

# The sanitizers' settings for one test and every process it starts. They go in
# front of what the caller has set, so a user's LSAN_OPTIONS or UBSAN_OPTIONS still
# decides; ASAN_OPTIONS is left entirely to the user.
function(tavimor_test_environment test)
  if(TAVIMOR_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=string_prepend:suppressions=${TAVIMOR_LSAN_SUPPRESSIONS}:"
      "UBSAN_OPTIONS=string_prepend:print_stacktrace=1:")
  endif()
endfunction()
