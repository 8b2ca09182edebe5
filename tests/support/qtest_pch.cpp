// The owner of the widget tests' precompiled headers (tests/CMakeLists.txt):
// a library needs a source of its own.
