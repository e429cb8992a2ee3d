// The program that compiles the test programs' shared precompiled header (see cmake/Brov.cmake);
// it is never run.
int main() { return 0; }
