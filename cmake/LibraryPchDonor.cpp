// The object that compiles the libraries' shared precompiled header (see cmake/Brov.cmake); it
// holds no code.
