#include "platform/Log.h"

#include <QDateTime>

namespace olvek {

Log::~Log() {
  if (m_File) std::fclose(m_File);
}

bool Log::OpenFile(const std::string& path) {
  m_File = std::fopen(path.c_str(), "a");
  return m_File != nullptr;
}

void Log::Line(const std::string& text) {
  const std::string stamp =
      QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
  std::lock_guard<std::mutex> guard(m_Lock);
  std::printf("%s %s\n", stamp.c_str(), text.c_str());
  std::fflush(stdout);
  if (m_File) {
    std::fprintf(m_File, "%s %s\n", stamp.c_str(), text.c_str());
    std::fflush(m_File);
  }
}

}  // namespace olvek
