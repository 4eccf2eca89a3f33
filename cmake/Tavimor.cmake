# Shared build settings of every Tavimor library, test and benchmark.
add_library(tavimor_deps INTERFACE)
target_include_directories(tavimor_deps INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(tavimor_deps INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Concurrent Qt5::PrintSupport Qt5::Svg
  QCustomPlot::QCustomPlot GSL::gsl PkgConfig::XLSXWRITER Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(tavimor_deps INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY
  TAVIMOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_compile_options(tavimor_deps INTERFACE -Wall -Wextra -Wno-unused-parameter)

set(TAVIMOR_LIBS "" CACHE INTERNAL "")

# One static library per code folder, made of every source below it.
function(tavimor_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER srcs EXCLUDE REGEX "/program/")
  set(has_code FALSE)
  foreach(f ${srcs})
    if(f MATCHES "\\.(cpp|c)$")
      set(has_code TRUE)
    endif()
  endforeach()
  if(NOT has_code)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC tavimor_deps)
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  set(TAVIMOR_LIBS ${TAVIMOR_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# A Qt Test executable registered with CTest, run headless.
function(tavimor_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tavimor_all Qt5::Test)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${TAVIMOR_TEST_BIN_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  tavimor_test_environment(${name})
endfunction()

# A benchmark program; ./scripts/bench runs every one of them.
function(tavimor_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tavimor_all)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  set_property(GLOBAL APPEND PROPERTY TAVIMOR_BENCHES ${name})
endfunction()
