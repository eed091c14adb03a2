# The input manager and the bindings file; included by game/app/CMakeLists.txt.
velmora_library(velmora_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_manager.cpp ${CMAKE_CURRENT_LIST_DIR}/input_bindings.cpp
  LIBS velmora_win32)
