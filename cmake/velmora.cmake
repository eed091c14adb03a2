# Shared build settings and helpers for every area of the tree.

set(VELMORA_WARNINGS -Wall -Wextra)
add_compile_options(${VELMORA_WARNINGS})
# GCC 12 reports overlapping copies inside std::string's own inlined code when
# a literal is prepended to a string at -O2 (a known false positive, fixed in
# GCC 13); nothing of ours overlaps.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(VELMORA_SANITIZE)
  # GCC's undefined-behaviour set leaves out float-to-integer overflow; NaN
  # and infinity reaching an integer are exactly the faults we want caught.
  # Alignment reports stay recoverable so the one known case can be
  # suppressed (tests/sanitizers/ubsan.supp); halt_on_error still stops on
  # every other one.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow -fsanitize-recover=alignment)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The sanitizer settings every test (and every program a test starts) runs
# with, whatever the calling shell has set.
set(VELMORA_TEST_SANITIZER_ENV
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/ubsan.supp")

if(VELMORA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing: every library is built with coverage for libFuzzer and with the
# address and undefined-behaviour checks, so fuzzers and the programs that
# share those libraries all link.
if(VELMORA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Links go through lld, the LLVM linker, where the compiler can use it
# (scripts/setup-deps.sh installs it): a drop-in for the GNU linker that
# takes the same options and writes the same symbols and line tables, so
# sanitizer reports still name file and line. The test programs are large
# sanitizer builds with full debug information, and lld links them in a
# third to a half of the GNU linker's CPU time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELMORA_HAVE_LLD)
if(VELMORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  message(STATUS "lld not found: linking with the compiler's default linker")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# velmora_library(name SOURCES ... [LIBS ...]): a static library whose headers
# are included from the repository root ("platform/win32/files.h").
function(velmora_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# velmora_plugin(name SOURCES ... [LIBS ...]): a shared library named exactly
# <name>.so in the staged bin/ folder, loaded by the program with dlopen.
function(velmora_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VELMORA_BIN_DIR}
    CXX_VISIBILITY_PRESET hidden)
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# The tests' start-up (tests/headless_environment.cpp) compiled once for
# every test program, and the test framework's headers precompiled with it:
# a test source then skips parsing them, about two seconds of a six-second
# compile under the sanitizers. Test programs are position-independent
# executables, and a precompiled header is only taken by compiles of the
# same kind, so this one is built as they are.
function(velmora_test_environment)
  if(TARGET velmora_test_environment)
    return()
  endif()
  add_library(velmora_test_environment OBJECT ${CMAKE_SOURCE_DIR}/tests/headless_environment.cpp)
  set_target_properties(velmora_test_environment PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(velmora_test_environment PRIVATE -fPIE)
  target_include_directories(velmora_test_environment PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(velmora_test_environment PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  # The system libraries' flags define _REENTRANT for most test programs;
  # the header is taken only where it is defined alike, so every test
  # compile defines it (glibc gives it no meaning of its own any more).
  target_compile_definitions(velmora_test_environment PRIVATE _REENTRANT
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_STAGE_DIR="${VELMORA_STAGE_DIR}")
  target_precompile_headers(velmora_test_environment PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <memory> <string> <vector>)
endfunction()

# velmora_use_test_environment(target): the test program starts headless
# and its sources take the precompiled test headers.
function(velmora_use_test_environment name)
  velmora_test_environment()
  target_link_libraries(${name} PRIVATE velmora_test_environment)
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_precompile_headers(${name} REUSE_FROM velmora_test_environment)
  # A test source compiles mostly into the same inline and template code as
  # its neighbours (the test framework's assertions, the strings, paths and
  # containers they compare), and each compile emits and instruments all of
  # it again under the sanitizers. Its sources compiled together, up to eight
  # in one compile, take about a third of the time. Helpers at file scope
  # must then have names of their own within a program; building with
  # -DVELMORA_TEST_UNITY=OFF compiles each source alone, as a check that
  # every one still includes what it uses.
  if(VELMORA_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a source included into the batch for a header, and a test
    # whose fixture lies in that source's anonymous namespace for the
    # header fault the warning is about; in a source of its own it is none.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # ctest starts a test program once for every case it runs. Linked as a
  # position-independent executable, a program over the game's libraries
  # carries about a million relative relocations from the sanitizers'
  # instrumentation, and the loader applies them all, page by page, at
  # every start; linked at a fixed address it has none to apply. The
  # sources stay compiled as for a position-independent executable, which
  # links as either, so the precompiled headers still fit. ThreadSanitizer
  # builds keep the position-independent form its memory layout expects.
  if(NOT VELMORA_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
endfunction()

# velmora_test_objects(name SOURCES ...): helpers that several test programs
# share, compiled once as test sources are (position-independent for an
# executable, with the precompiled test headers) and linked into each
# program that names the target among its libraries.
function(velmora_test_objects name)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  velmora_test_environment()
  add_library(${name} OBJECT ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE _REENTRANT
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_STAGE_DIR="${VELMORA_STAGE_DIR}")
  target_precompile_headers(${name} REUSE_FROM velmora_test_environment)
endfunction()

# velmora_test(name SOURCES ... [LIBS ...]): one GoogleTest executable whose
# tests are discovered into ctest. Tests run headless (headless_environment.cpp).
function(velmora_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  velmora_use_test_environment(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # The game takes the device layer's library at run time from its own
  # folder, and a test program lies elsewhere: linked, the library is there
  # already when a test runs the game in-process, and the loader finds it by
  # its name.
  target_link_libraries(${name} PRIVATE velmora_dinput8)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_STAGE_DIR="${VELMORA_STAGE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${VELMORA_TEST_SANITIZER_ENV}")
endfunction()

# velmora_window_tests(target FIRST_DISPLAY n TIMEOUT s ENVIRONMENT ... SOURCES ...):
# every TEST of the given sources as a ctest case of its own, each on a
# virtual display of its own (xvfb-run from display n on, three apart), so
# that the long window programs run side by side instead of one after the
# other at the end of a run on a machine with few cores.
function(velmora_window_tests target)
  cmake_parse_arguments(A "" "FIRST_DISPLAY;TIMEOUT" "ENVIRONMENT;SOURCES" ${ARGN})
  if(NOT VELMORA_XVFB_RUN)
    return()
  endif()
  set(display ${A_FIRST_DISPLAY})
  foreach(source IN LISTS A_SOURCES)
    file(STRINGS ${source} lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*$" "\\2.\\3" test_name "${line}")
      add_test(NAME ${target}.${test_name}
               COMMAND ${VELMORA_XVFB_RUN} -a -n ${display} -s "-screen 0 1024x768x24" $<TARGET_FILE:${target}>
                       --gtest_filter=${test_name})
      # A high cost makes ctest start them first, before the many short cases.
      set_tests_properties(${target}.${test_name} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}" TIMEOUT ${A_TIMEOUT}
                           COST 1000)
      math(EXPR display "${display} + 3")
    endforeach()
  endforeach()
endfunction()
