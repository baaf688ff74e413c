// Compiles nothing of its own: its target exists to build the precompiled header that other targets
// reuse (BrakmoorPrecompiled.cmake).
