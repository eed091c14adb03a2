# The game's audio classes: decoders, voices, the sound bank, music and
# effects. Included from game/app/CMakeLists.txt.
pkg_check_modules(VELMORA_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
velmora_library(velmora_audio
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/wave_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mp3_decoder.cpp
  LIBS velmora_win32 PkgConfig::VELMORA_MPG123)
