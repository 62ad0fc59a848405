// The library that compiles the precompiled header; nothing of its own.
