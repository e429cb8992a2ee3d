// Test helper: writes its arguments, one per line, to the file that FERROX_ARG_RECORD names
// and exits with the code in FERROX_ARG_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("FERROX_ARG_RECORD")) {
    if (FILE* f = std::fopen(out, "w")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  const char* code = std::getenv("FERROX_ARG_EXIT");
  return code ? std::atoi(code) : 0;
}
