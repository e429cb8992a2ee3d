// The program that compiles the benchmarks' shared precompiled header (see bench/CMakeLists.txt);
// it is never run.
int main() { return 0; }
