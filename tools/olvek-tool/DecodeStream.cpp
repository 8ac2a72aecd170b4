#include "olvek-tool/DecodeStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <algorithm>

#include "protocol/Msg.h"

namespace olvek::tool {
namespace {

// No reader error code is negative one: it stands for "the reader set none".
constexpr int kNoCode = -1;

// A file or pipe read in blocks; its end reads as the server closing.
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : m_Fd(fd) {}

  // True when another message starts; false when the input ended here.
  // A read error counts as more input, so that the reader reports it.
  bool HasMore() {
    int error = 0;
    return m_Begin != m_End || Fill(error) || error != kErrPeerClosed;
  }

 protected:
  bool ReadBytes(void* buffer, size_t count, int& error) override {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      if (m_Begin == m_End && !Fill(error)) return false;
      const size_t step = std::min(count, m_End - m_Begin);
      std::memcpy(out, m_Buffer + m_Begin, step);
      m_Begin += step;
      out += step;
      count -= step;
    }
    return true;
  }

 private:
  bool Fill(int& error) {
    for (;;) {
      const ssize_t n = ::read(m_Fd, m_Buffer, sizeof m_Buffer);
      if (n > 0) {
        m_Begin = 0;
        m_End = static_cast<size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      error = n == 0 ? kErrPeerClosed : errno;
      return false;
    }
  }

  int m_Fd;
  char m_Buffer[64 * 1024];
  size_t m_Begin = 0;
  size_t m_End = 0;
};

}  // namespace

int DecodeStream(int inputFd, std::ostream& out) {
  FileSource source(inputFd);
  int status = 0;
  while (source.HasMore()) {
    int error = kNoCode;
    auto msg = ReadMessage(source, error);
    if (!msg) {
      if (error == kNoCode)
        out << "error refused\n";
      else
        out << "error " << error << "\n";
      status = 1;
      break;
    }
    out << msg->Describe() << "\n";
  }
  if (status == 0) out << "end\n";
  out.flush();
  return status;
}

}  // namespace olvek::tool
