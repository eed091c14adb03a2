# The game's audio classes: decoders, voices, the sound bank, music and
# effects. Included from game/app/CMakeLists.txt.
pkg_check_modules(VELMORA_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
velmora_library(velmora_audio
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/wave_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mp3_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/buffer_voice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_voice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/streamed_voice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_bank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/music_player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effect_library.cpp
  LIBS velmora_app velmora_win32 PkgConfig::VELMORA_MPG123)
