// Writes the seed corpus of package_fuzz into the folder given: packages for
// both kinds of system with nested list files and empty slots, list texts
// that exercise every split rule, and entries with pairs and trailing bytes.
// Each seed starts with the byte that picks the fuzzed part.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "unit/package_test_support.h"

using package_test::Bytes;
using package_test::Entry;
using package_test::Repeated;
using package_test::SizeField;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: package_fuzz_seeds <folder>\n";
    return 2;
  }
  const std::string executables = Entry("MZ main") + Entry("MZ update") + Entry("MZ upd_") +
                                  Entry("MZ irefr") + Entry("MZ pre");
  const std::string nested = Entry("a,sub.txt,b,") + Entry(std::string(64, '\0') + "xy") +
                             Entry("c,d") + Entry(Repeated("WXYZ", 300)) + SizeField(-7) +
                             Entry("C") + Entry("D") + Entry("*****") + Entry("i.gif") +
                             Entry("GIF89a") + executables;
  const std::vector<std::string> seeds = {
      Bytes({0}) + nested,
      Bytes({1}) + nested,
      Bytes({0}) + Entry("*****") + Entry("*****") + Entry("*****") + Entry("MZ") + "tail",
      Bytes({1}) + Entry("x.txt.old,X.TXT") + Entry("y") + Entry("z") + Entry("Y") +
          Entry("*****") + Entry("*****") + executables,
      Bytes({2}) + "a,,b,c",
      Bytes({2}) + "a,b,",
      Bytes({2}) + "*****\r\n",
      Bytes({2}) + std::string("a,b\0c", 5),
      Bytes({3}) + Bytes({0x14, 0,    0,    0,    0,    0,    0,    0,    0x01, 0x41, 0x42, 0x43,
                          0x44, 0x41, 0x42, 0x43, 0x44, 0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46}),
      Bytes({3}) + SizeField(8) + "WXYZWXYZ" + Bytes({2}),
      Bytes({3}) + Repeated("WXYZ", 258) + "ab",
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
  }
  return 0;
}
