# The script host, the game's script interface and the developer console.
velmora_library(velmora_scripts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/script_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_code_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_registration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_vector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_console.cpp
  LIBS velmora_app velmora_appsvc
       /usr/lib/x86_64-linux-gnu/libangelscript-addon.so
       /usr/lib/x86_64-linux-gnu/libangelscript.so)
# Debian builds the add-on library inside the library's namespace.
target_compile_definitions(velmora_scripts PUBLIC AS_USE_NAMESPACE)
# The script engine keeps value-type variables (strings among them) on its
# own stack with 4-byte alignment and hands natives references to them;
# x86-64 reads such objects correctly. The sanitizer's alignment check would
# stop every native that takes or returns a script string (and the string
# add-on's own operators, which resolve to the program's copies of the
# string members), so it is off for this library and every program that
# links it.
if(VELMORA_SANITIZE)
  target_compile_options(velmora_scripts PUBLIC -fno-sanitize=alignment)
endif()
