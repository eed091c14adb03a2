# Application services: language table, crash report, AVI movie writer.
# Included by game/app/CMakeLists.txt.
velmora_library(velmora_appsvc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/language_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi_writer.cpp
  LIBS velmora_win32)
