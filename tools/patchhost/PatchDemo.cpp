// patchdemo: index files for the demonstration of the patch plug-in.
//   patchdemo make OLD NEW RECORDS SEED   writes a generated pair
//   patchdemo count FILE                  prints the file's record count
//   patchdemo same A B                    prints whether the two files hold the same records
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "IndexFileGenerator.h"

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "make") == 0) {
    fixtures::IndexPairShape shape;
    shape.records = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    shape.seed = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
    return fixtures::WriteIndexPair(shape, argv[2], argv[3]) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "count") == 0) {
    std::map<std::string, std::string> forms;
    if (!fixtures::ReadRecordForms(argv[2], forms)) return 1;
    std::printf("%s: %zu entries\n", argv[2], forms.size());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "same") == 0) {
    std::map<std::string, std::string> a, b;
    if (!fixtures::ReadRecordForms(argv[2], a) || !fixtures::ReadRecordForms(argv[3], b)) return 1;
    std::printf("%s equals %s: %s\n", argv[2], argv[3], a == b ? "yes" : "no");
    return a == b ? 0 : 1;
  }
  std::fprintf(stderr, "usage: patchdemo make OLD NEW RECORDS SEED | count FILE | same A B\n");
  return 2;
}
