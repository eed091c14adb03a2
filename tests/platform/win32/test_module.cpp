// Exports an unmangled symbol for the library-loading test to call.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }
