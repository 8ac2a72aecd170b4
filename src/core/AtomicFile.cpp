#include "core/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/FdOwner.h"

namespace olvek {

Status WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // A name of its own (O_EXCL), so that nothing already there, a link
  // planted in a shared folder included, is ever written through.
  std::string temporary = path + ".XXXXXX";
  FdOwner fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.Valid()) return Error::FromErrno("cannot create a file in " + folder);
  auto fail = [&](const char* what) {
    const Error failure = Error::FromErrno(std::string(what) + " " + temporary);
    fd.Reset();
    ::unlink(temporary.c_str());
    return failure;
  };
  if (::fchmod(fd.Get(), mode) != 0) return fail("cannot set the mode of");
  for (size_t written = 0; written < contents.size();) {
    const ssize_t n = ::write(fd.Get(), contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd.Get()) != 0) return fail("cannot flush");
  // Some file systems report a failed write only here.
  if (::close(fd.Release()) != 0) return fail("cannot close");
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot rename");
  FdOwner directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A file system that cannot flush a folder says EINVAL; its rename is as
  // lasting as it gets.
  if (!directory.Valid() || (::fsync(directory.Get()) != 0 && errno != EINVAL))
    return Error::FromErrno("cannot flush the folder " + folder);
  return {};
}

}  // namespace olvek
