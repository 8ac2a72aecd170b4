// The server hand-off file: another program writes a server, a room and a
// port into "olvek.txt" beside the settings file and asks the gateway to
// go there. The file is taken (read and deleted) whatever it holds.
#pragma once

#include <optional>
#include <string>

#include "core/Result.h"

namespace olvek {

struct HandOffTarget {
  bool operator==(const HandOffTarget&) const = default;

  std::string server;
  std::string room;
  int port = 0;
};

struct HandOffFile {
  bool found = false;   // something of that name is there
  std::string refusal;  // why it was left alone: not a regular file, a symbolic link, unreadable
  int lines = 0;        // lines read, at most three
  std::optional<HandOffTarget> target;  // only with all three lines
  Status removal;  // done once the file is gone
};

// "olvek.txt" in the folder of the settings file.
std::string HandOffFilePath(const std::string& settingsPath);

// Reads up to three lines of at most 499 characters each (the rest of a
// longer line is the next line), cut at the line break; the server and room
// trimmed of blanks, the port decimal. Deletes the file once read. Only a
// regular file is taken, and only its first few kilobytes are read: a
// FIFO, a device or a directory of that name, or a symbolic link, is left
// as it is and never waited for.
HandOffFile TakeHandOffFile(const std::string& path);

}  // namespace olvek
