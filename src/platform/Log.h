// The program's log: time-stamped lines to standard output and, when asked,
// appended to a file.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace olvek {

class Log {
 public:
  ~Log();
  // False (with errno) when the file cannot be opened for appending.
  bool OpenFile(const std::string& path);
  void Line(const std::string& text);

 private:
  std::mutex m_Lock;
  FILE* m_File = nullptr;
};

}  // namespace olvek
