#include "olvek-tool/DecodeStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "protocol/Msg.h"

namespace olvek::tool {
namespace {

// A file or pipe read in blocks; its end reads as the server closing.
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : m_Fd(fd) {}

  // True when another message starts; false when the input ended here.
  // A read error counts as more input, so that the reader reports it.
  bool HasMore() {
    if (AtHand() > 0) return true;
    const Status filled = Refill();
    return filled.Ok() || filled.Failure().code != kErrPeerClosed;
  }

 protected:
  Status Refill() override {
    for (;;) {
      const ssize_t n = ::read(m_Fd, m_Buffer, sizeof m_Buffer);
      if (n > 0) {
        SetAtHand(m_Buffer, m_Buffer + n);
        return {};
      }
      if (n == 0) return Status::Failed("the input ended", kErrPeerClosed);
      if (errno != EINTR) return Error::FromErrno("read");
    }
  }

 private:
  int m_Fd;
  unsigned char m_Buffer[64 * 1024];
};

}  // namespace

int DecodeStream(int inputFd, std::ostream& out) {
  FileSource source(inputFd);
  int status = 0;
  while (source.HasMore()) {
    auto read = ReadMessage(source);
    if (!read) {
      const int code = read.Failure().code;
      if (code == kErrRefusedKind)
        out << "error refused\n";
      else
        out << "error " << code << "\n";
      status = 1;
      break;
    }
    out << read.Value()->Describe() << "\n";
  }
  if (status == 0) out << "end\n";
  out.flush();
  return status;
}

}  // namespace olvek::tool
