# controls.map loading (the input manager's bindings file).
add_executable(fuzz_controls_map ${CMAKE_CURRENT_LIST_DIR}/fuzz_controls_map.cpp)
target_include_directories(fuzz_controls_map PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_controls_map PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_controls_map PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_controls_map PRIVATE velmora_input)
