// Owns one file descriptor (a socket, a pipe, an eventfd) and closes it.
#pragma once

#include <unistd.h>

#include <utility>

namespace olvek {

class FdOwner {
 public:
  FdOwner() = default;
  explicit FdOwner(int fd) : m_Fd(fd) {}
  ~FdOwner() { Reset(); }
  FdOwner(FdOwner&& other) noexcept : m_Fd(other.Release()) {}
  FdOwner& operator=(FdOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;

  int Get() const { return m_Fd; }
  bool Valid() const { return m_Fd >= 0; }
  int Release() { return std::exchange(m_Fd, -1); }
  void Reset(int fd = -1) {
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = fd;
  }

 private:
  int m_Fd = -1;
};

}  // namespace olvek
