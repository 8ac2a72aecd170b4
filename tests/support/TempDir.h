// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace olvek::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    // Shared by every TempDir in the process, so folders with one prefix differ: prefix
    // "olvek-bus" in pid 42 gives olvek-bus-42-0, then olvek-bus-42-1.
    static std::atomic<int> counter{0};
    m_Path = std::filesystem::temp_directory_path() /
             (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears whatever an earlier process with the same pid left under this name.
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return (m_Path / name).string(); }

 private:
  std::filesystem::path m_Path;
};

}  // namespace olvek::test
