# Application services: language table, crash report, AVI movie writer.
# Included by game/app/CMakeLists.txt.
velmora_library(velmora_appsvc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/language_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crash_report.cpp
  LIBS velmora_win32 ${CMAKE_DL_LIBS})
