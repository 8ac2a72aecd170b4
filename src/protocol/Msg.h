// The message envelope: one command byte, then a body fixed by the command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/Fields.h"
#include "protocol/Transport.h"

namespace olvek {

enum VyraCommand : uint8_t {
  kCmdNull = 0,
  kCmdSound = 1,
  kCmdSilence = 2,
  kCmdBye = 3,
  kCmdJoin = 4,
  kCmdRoomList = 5,
  kCmdTalking = 6,
  kCmdSendId = 7,
  kCmdCourtesy = 8,
  kCmdIdleId = 9,
  kCmdVersion = 10,
  kCmdText = 11,
  kCmdPing = 12,
  kCmdEndTx = 13,
  kCmdAdminRequest = 14,
  kCmdAdminNotify = 15,
  kCmdListRestrictions = 16,
  kCmdGetRestrict = 17,
  kCmdAddRestriction = 18,
  kCmdRemoveRestriction = 19,
  kCmdActiveRooms = 20,
  kCmdVersionHd = 21,
  kCmdOptUserList = 22,
  kCmdRoomListToWebServer = 23,
  kCmdConnectToWebServer = 24,
  kCmdWebServerToClient = 25,
  kCmdJoinWithPassword = 26,
};
inline constexpr uint8_t kLastCommand = kCmdJoinWithPassword;

// Version thresholds of the server's announced version.
inline constexpr int kFirstVersionWithEndTx = 107;      // v > 106
inline constexpr int kFirstVersionWithHd = 108;         // v > 107
inline constexpr int kFirstVersionWithPassword = 113;   // v > 112

class Msg {
 public:
  explicit Msg(uint8_t command = kCmdNull) : m_Command(command) {}
  virtual ~Msg() = default;
  Msg(const Msg&) = default;
  Msg& operator=(const Msg&) = default;

  virtual const char* ClassName() const { return "CMsg"; }
  // Reads the body; the command byte has already been read and stored.
  virtual Status Read(ByteSource& in);
  virtual std::string Describe() const;
  // Sends the command byte, then the body.
  virtual Status Write(ByteSink& out) const;

  uint8_t Command() const { return m_Command; }
  void SetCommand(uint8_t command) { m_Command = command; }

 protected:
  void WriteCommand(ByteSink& out) const { SendU8(out, m_Command); }
  // "Error <class> with Command <n>", for a class given a command it does not own.
  std::string ErrorText() const;

  uint8_t m_Command;
};

class JoinMessage : public Msg {
 public:
  JoinMessage() : Msg(kCmdJoin) {}
  const char* ClassName() const override { return "CJoinMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;  // never shows the server password
  Status Write(ByteSink& out) const override;
  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& s) {
    return io.Text(s.callsign) && io.Text(s.room) && io.Text(s.comment) &&
           (s.m_Command != kCmdJoinWithPassword || io.Text(s.serverPassword));
  }

  std::string callsign;
  std::string room;
  std::string comment;
  std::string serverPassword;  // on the wire with command 26 only
};

class VersionMessage : public Msg {
 public:
  VersionMessage() : Msg(kCmdVersion) {}
  const char* ClassName() const override { return "CVersionMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  int32_t version = 0;
  uint32_t volumeSerial = 0;  // on the wire with command 21 only
};

// Reads one whole message. A failure means the stream cannot be read on;
// its code is one of the kErr codes of Transport.h or the socket's errno.
Result<std::unique_ptr<Msg>> ReadMessage(ByteSource& in);

// Reads message after message as ReadMessage does, but each into the one
// message object it keeps for that command: texts and lists keep their
// room from one message to the next, so that a steady stream of sound and
// station-list updates allocates nothing. A large message (a whole room's
// list) is not kept beyond the next call, so what a server once sent does
// not stay held. A message stays valid until the next call; the caller may
// move out of it what it keeps.
class MessageReader {
 public:
  // Messages of more bytes than this are made afresh each time.
  static constexpr size_t kKeptMessageBytes = 16 * 1024;

  explicit MessageReader(ByteSource& in) : m_In(in) {}
  Result<Msg*> Next();

 private:
  ByteSource& m_In;
  std::array<std::unique_ptr<Msg>, kLastCommand + 1> m_Messages;
  std::unique_ptr<Msg> m_Large;  // the last message, when it was large
};
// The bytes of one whole message (none at all for a message that sends
// nothing); fails when it cannot be written (a text too long for the wire).
Result<std::string> Encode(const Msg& msg);
// Writes one whole message to a connected socket in one go (see SendAll).
Status SendMessage(int sock, const Msg& msg, const StopFlag* stop);
// An empty message of the class the command table gives; none above 26.
std::unique_ptr<Msg> MakeMessage(uint8_t command);

}  // namespace olvek
