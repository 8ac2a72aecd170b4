// The whole of a file as text: empty when there is no such file.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace olvek::test {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace olvek::test
