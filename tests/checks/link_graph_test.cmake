# cmake -DVELMORA_SOURCE_DIR=<root> -P link_graph_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${VELMORA_SOURCE_DIR}/cmake/link_graph.cmake)

set(failures "")
# expect(<name> <expected cycle or empty> <nodes>...): the graph's links are
# set in VELMORA_LINKS_<node> before the call.
macro(expect name expected)
  velmora_find_link_cycle(found ${ARGN})
  if(NOT "${found}" STREQUAL "${expected}")
    list(APPEND failures "${name}: found '${found}', expected '${expected}'")
  endif()
endmacro()

# A layered graph with a shared base (a diamond) has no cycle.
set(VELMORA_LINKS_app core audio input)
set(VELMORA_LINKS_audio core)
set(VELMORA_LINKS_input core)
set(VELMORA_LINKS_core "")
expect(diamond "" app audio input core)

# A library that links back to one above it.
set(VELMORA_LINKS_core audio)
expect(back_link "core -> audio -> core" app audio input core)
set(VELMORA_LINKS_core "")

# Two libraries that link each other, reached from the middle of the list.
set(VELMORA_LINKS_input core scripts)
set(VELMORA_LINKS_scripts input)
expect(pair "input -> scripts -> input" app audio input core scripts)
set(VELMORA_LINKS_input core)
set(VELMORA_LINKS_scripts "")

# A library that links itself.
set(VELMORA_LINKS_scripts scripts)
expect(self "scripts -> scripts" core scripts)

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
