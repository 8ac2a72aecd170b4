#include "gateway/GatewayController.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "audio/SoundPacket.h"
#include "gateway/Validation.h"
#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "protocol/Trace.h"
#include "protocol/UserList.h"

namespace olvek {
namespace {

// A connect that hangs would stall the sound card, which runs on the same
// thread; a reachable server answers well within this.
constexpr int kConnectTimeoutMs = 10000;

}  // namespace

uint32_t VolumeSerial() {
  struct statvfs st {};
  if (::statvfs(".", &st) != 0) return 0;
  const auto id = static_cast<uint64_t>(st.f_fsid);
  return static_cast<uint32_t>(id ^ (id >> 32));
}

GatewayController::GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture,
                                     SoundDevice& playback, Options options)
    : m_Store(store),
      m_Ui(ui),
      m_Options(options),
      m_Audio(capture, playback, m_Dtmf, *this),
      m_Random(static_cast<unsigned>(::getpid())) {
  m_Store.LoadMainSettings(m_Settings.main);
  m_Store.LoadRigSettings(m_Settings.rig);
  ApplySettings();
  m_Dtmf.Initialise();
  m_Outgoing.SetOnAdd([this] { m_SenderWake.Signal(); });
  m_Audio.In().m_Packets.SetOnAdd([this] { m_SenderWake.Signal(); });
  QObject::connect(&m_Heartbeat, &QTimer::timeout, &m_Context, [this] { TimerTick(); });
  m_TestTimer.setSingleShot(true);
  QObject::connect(&m_TestTimer, &QTimer::timeout, &m_Context, [this] { TestModeStep(); });
  QObject::connect(&m_ShutdownPoll, &QTimer::timeout, &m_Context, [this] { FinishShutdown(); });
}

GatewayController::~GatewayController() {
  {
    std::lock_guard<std::mutex> guard(m_WatchdogLock);
    m_WatchdogQuit = true;
  }
  m_WatchdogWake.notify_all();
  if (m_Watchdog.joinable()) m_Watchdog.join();
  bStop = 1;
  if (m_Receiver.joinable()) m_Receiver.join();
  if (m_Sender.joinable()) m_Sender.join();
  if (m_Socket >= 0) ::close(m_Socket);
}

// Values that live in several places are brought in line with the settings.
void GatewayController::ApplySettings() {
  const auto& m = m_Settings.main;
  const auto& t = m_Settings.rig;
  auto& in = m_Audio.In();
  in.m_VoxEnabled = m.voxEnabled;
  in.m_VoxLevel = m.VOXL;
  in.m_SilenceLevel = m.VOX;
  for (int i = 0; i < 8; ++i) in.m_DtmfGains[i] = m.DTMF[i];
  m_Morse.Setup(m.FREQ, m.WPM, m.VOL);
  m_KeyingTone.MakeTone(t.FREQ, 200, t.LEVEL, 0, 0);
  m_TxTimeout = t.TxTimeout;
  m_TxRestart = t.TxRestart;
  m_Controls = {m.HOST, std::to_string(m.PORT), m.CALL, m.COMM, m.ROOM, m.PSWD};
}

void GatewayController::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(&m_Context, std::move(work), Qt::QueuedConnection);
}

std::string GatewayController::Talker() {
  std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
  return strTalker;
}

void GatewayController::Initialise(const std::string& commandLine) {
  m_Ui.ShowList({}, -1, false);
  m_Ui.SetOnline(false);
  m_Ui.SetPushToTalkActive(false);
  m_Audio.In().m_CarrierOpen = false;
  if (!commandLine.empty()) {
    if (commandLine[0] == '#') {
      // "#room call": the unattended test mode. A missing part keeps the
      // stored value.
      std::string rest = commandLine.substr(1);
      const auto space = rest.find(' ');
      const std::string room = rest.substr(0, space);
      std::string call = space == std::string::npos ? std::string() : rest.substr(space + 1);
      call = call.substr(0, call.find(' '));
      if (!room.empty()) m_Controls.room = m_Settings.main.ROOM = room;
      if (!call.empty()) m_Controls.call = m_Settings.main.CALL = call;
      bQuietMode = true;
      m_Ui.Event("test mode: room " + m_Controls.room + ", callsign " + m_Controls.call);
      m_TestTimer.start(m_Options.testStepMs);
    } else {
      m_Controls.room = m_Settings.main.ROOM = commandLine;
      m_State.SetReconnectWanted(true);
      m_Ui.Event("joining room " + commandLine + " at once");
    }
  }
  m_Audio.In().Start();
  m_Watchdog = std::thread([this] { WatchdogLoop(); });
  Unkey();
  m_Heartbeat.start(m_Options.heartbeatMs);
}

// ----- taking the operator's values -----

bool GatewayController::TakeValues() {
  auto fail = [&](const std::string& text) {
    m_Ui.MessageBox(text, MessageIcon::Error);
    return false;
  };
  auto& m = m_Settings.main;
  m.HOST = m_Controls.host;
  const auto port = ParseInRange(m_Controls.port, 1, 65535);
  if (!port) return fail(RangeMessage(1, 65535));
  m.PORT = *port;
  const auto call = CheckCallsign(m_Controls.call);
  if (!call.ok) {
    nAnnounceCode = kAnnounceError;
    return fail(call.error);
  }
  m.CALL = m_Controls.call = call.callsign;
  if (m_Controls.comm.size() > 100) return fail(LengthMessage(100));
  m.COMM = m_Controls.comm;
  if (m_Controls.room.size() > 10) return fail(LengthMessage(10));
  m.ROOM = m_Controls.room;
  m.PSWD = m_Controls.pswd;
  return true;
}

// ----- connecting -----

bool GatewayController::OpenSocket() {
  const std::string& host = m_Settings.main.HOST;
  for (;;) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_Settings.main.PORT));
    bool resolved = ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1;
    if (!resolved) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        resolved = true;
      }
      if (found) ::freeaddrinfo(found);
    }
    if (!resolved) {
      m_Ui.Event("cannot resolve " + host);
      return false;
    }
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) return false;
    int rc = ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd pfd{sock, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (::poll(&pfd, 1, kConnectTimeoutMs) == 1 && ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
          err == 0)
        rc = 0;
    }
    if (rc == 0) {
      // Small messages go out at once; each message field is its own send.
      const int one = 1;
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      m_Socket = sock;
      return true;
    }
    ::close(sock);
    nAnnounceCode = kAnnounceError;
    m_Ui.Event("connection to " + host + ":" + std::to_string(m_Settings.main.PORT) + " failed");
    if (bLinkUp || bQuietMode || !m_Ui.AskYesNo("Failed connection, Retry?")) return false;
  }
}

void GatewayController::Connect() {
  if (m_State.Connected() || bClosing) {
    m_State.SetConnecting(false);
    return;
  }
  m_State.SetConnecting(true);
  nServerVersion = 0;
  bool ok = TakeValues();
  if (ok) {
    m_Ui.Event("connecting to " + m_Settings.main.HOST + ":" + std::to_string(m_Settings.main.PORT) + " as " +
               m_Settings.main.CALL);
    ok = OpenSocket();
  }
  if (ok) {
    m_State.SetConnected(true);
    auto version = std::make_unique<CVersionMessage>();
    version->version = kGatewayVersion;
    m_Outgoing.Add(std::move(version));
    m_Ui.SetOnline(true);
    m_Ui.SetPushToTalkActive(true);
    m_Audio.In().m_CarrierOpen = false;
    {
      std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
      strTalker.clear();
    }
    bStop = 0;
    m_Audio.Out().m_LastAudio.Reset();
    m_Audio.In().m_HoldOffMs = static_cast<uint32_t>(std::max(0, m_Settings.main.SQUE));
    m_Audio.In().m_HoldOffTimer = &m_Audio.Out().m_LastAudio;
    StartInput();
    idleTimer.Reset();
    nIdleTicks = 0;
    bLinkUp = true;
    const JoinValues join{m_Settings.main.CALL, m_Settings.main.ROOM, m_Settings.main.COMM, m_Settings.main.PSWD};
    const int sock = m_Socket;
    m_Sender = std::thread([this, sock] { SenderLoop(sock); });
    m_Receiver = std::thread([this, sock, join] { ReceiverLoop(sock, join); });
    m_Ui.SetCaption(m_Settings.main.CALL);
    m_Ui.Event("connected to " + m_Settings.main.HOST + ":" + std::to_string(m_Settings.main.PORT));
  } else {
    m_Ui.ShowList({"Unable to connect to the Server"}, -1, false);
  }
  m_State.SetConnecting(false);
}

// ----- the worker threads -----

void GatewayController::QueueJoin() {
  auto join = std::make_unique<CJoinMessage>();
  join->callsign = m_Settings.main.CALL;
  join->room = m_Settings.main.ROOM;
  join->comment = m_Settings.main.COMM;
  if (nServerVersion >= kFirstVersionWithPassword) {
    join->SetCommand(kCmdJoinWithPassword);
    join->serverPassword = m_Settings.main.PSWD;
  }
  m_Outgoing.Add(std::move(join));
}

bool GatewayController::TxTimedOut() {
  if (m_TxRestart <= 0) return false;
  if (txDurationTimer.Elapsed() > static_cast<uint32_t>(m_TxTimeout) * 1000u) {
    if (!bTimedOut.exchange(true)) {
      txRestartTimer.Reset();
      Post([this] {
        m_Audio.Out().m_Packets.DeleteAll();
        m_Audio.Out().m_ReturnToInput = true;
        m_Ui.Event("transmit time-out: room audio cut off for " + std::to_string(m_TxRestart.load()) + " s");
      });
    }
    if (txRestartTimer.Elapsed() > static_cast<uint32_t>(m_TxRestart) * 1000u) {
      bTimedOut = false;
      txDurationTimer.Reset();
      Post([this] { m_Ui.Event("transmit time-out over: room audio resumes"); });
    }
  }
  return bTimedOut;
}

void GatewayController::ReceiverLoop(int sock, JoinValues join) {
  UserList currentUserList;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
    CallList.clear();
    CommentList.clear();
  }
  bReceiverRunning = true;
  txDurationTimer.Reset();
  bTimedOut = false;

  while (bStop == 0) {
    int error = 0;
    auto msg = ReadMessage(sock, bStop, error);
    if (!msg) {
      if (bStop == 0) OLVEK_TRACE("receive ended, code %d\n", error);
      break;
    }
    switch (msg->Command()) {
      case kCmdSound:
      case kCmdSilence: {
        if (TxTimedOut()) break;
        auto held = std::make_shared<std::unique_ptr<SoundPacket>>(MakePacket(static_cast<CSoundMessage&>(*msg)));
        Post([this, held] {
          StartOutput();
          m_Audio.Out().m_Packets.Add(std::move(*held));
        });
        idleTimer.Reset();
        nIdleTicks = 0;
        break;
      }
      case kCmdRoomList: {
        auto& list = static_cast<CRoomListMessage&>(*msg);
        {
          std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
          CallList = list.callsigns;
          CommentList = list.comments;
        }
        Post([this] { Redraw(); });
        break;
      }
      case kCmdTalking: {
        {
          std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
          strTalker = static_cast<CTalkingMessage&>(*msg).callsign;
        }
        Post([this] { Redraw(); });
        break;
      }
      case kCmdSendId:
      case kCmdCourtesy:
      case kCmdIdleId: {
        const uint8_t command = msg->Command();
        Post([this, command] { Identify(command); });
        break;
      }
      case kCmdVersion: {
        const int version = static_cast<CVersionMessage&>(*msg).version;
        nServerVersion = version;
        if (version >= kFirstVersionWithHd) {
          auto mine = std::make_unique<CVersionMessage>();
          mine->SetCommand(kCmdVersionHd);
          mine->version = kGatewayVersion;
          mine->HD = VolumeSerial();
          m_Outgoing.Add(std::move(mine));
        }
        auto joinMsg = std::make_unique<CJoinMessage>();
        joinMsg->callsign = join.call;
        joinMsg->room = join.room;
        joinMsg->comment = join.comm;
        if (version >= kFirstVersionWithPassword) {
          joinMsg->SetCommand(kCmdJoinWithPassword);
          joinMsg->serverPassword = join.pswd;
        }
        m_Outgoing.Add(std::move(joinMsg));
        Post([this, version, room = join.room] {
          m_Ui.Event("server version " + std::to_string(version) + "; joining room " + room);
        });
        break;
      }
      case kCmdText: {
        std::string text = static_cast<CTextMessage&>(*msg).text;
        Post([this, text] { ServerText(text); });
        break;
      }
      case kCmdPing:
        bPingPending = true;
        m_SenderWake.Signal();
        break;
      case kCmdAdminNotify: {
        std::vector<std::string> lines;
        std::string room;
        for (const auto& user : static_cast<CAdminNotifyMessage&>(*msg).users) lines.push_back(user.StatisticsLine(room));
        Post([this, lines] { m_Ui.ShowList(lines, -1, false); });
        break;
      }
      case kCmdActiveRooms: {
        auto rooms = static_cast<CActiveRoomsMessage&>(*msg).rooms;
        Post([this, rooms]() mutable {
          const std::string& current = m_Settings.main.ROOM;
          if (std::find(rooms.begin(), rooms.end(), current) == rooms.end()) rooms.push_back(current);
          m_Ui.ShowRooms(rooms, current);
        });
        break;
      }
      case kCmdOptUserList: {
        auto& update = static_cast<COptUserListMessage&>(*msg).update;
        currentUserList.Apply(update ? &*update : nullptr);
        const UserDisplay display = currentUserList.Display();
        {
          std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
          CallList = display.callsigns;
          CommentList = display.comments;
          strTalker = display.talker;
        }
        Post([this] { Redraw(); });
        break;
      }
      default:
        break;  // the restriction list waits for the restrictions editor
    }
  }
  bStop = 1;
  if (!bDisconnecting) Post([this] { EndOfConnection(); });
  bReceiverRunning = false;
}

void GatewayController::SenderLoop(int sock) {
  bSenderRunning = true;
  bool ok = true;
  bool voice = false;  // the room is hearing our receiver now
  auto answerPing = [&] {
    if (ok && bPingPending.exchange(false)) ok = CMsg(kCmdPing).Write(sock, bStop);
  };
  while (bStop == 0 && ok) {
    m_SenderWake.WaitFor(std::chrono::milliseconds(5));
    answerPing();
    while (ok) {
      auto packet = m_Audio.In().m_Packets.Take();
      if (!packet) break;
      answerPing();
      if (!ok) break;
      ok = MakeSoundMessage(*packet)->Write(sock, bStop);
      idleTimer.Reset();
      nIdleTicks = 0;
      if (!packet->m_Silent != voice) {
        voice = !packet->m_Silent;
        Post([this, voice] { m_Ui.Event(voice ? "sending receiver audio to the room" : "receiver audio ended"); });
      }
    }
    while (ok) {
      auto msg = m_Outgoing.Take();
      if (!msg) break;
      answerPing();
      if (!ok) break;
      ok = msg->Write(sock, bStop);
    }
  }
  bStop = 1;
  if (!bDisconnecting) Post([this] { EndOfConnection(); });
  bSenderRunning = false;
}

void GatewayController::PostEndOfConnection() {
  Post([this] {
    if (m_State.Connected() && !bDisconnecting) {
      m_Ui.Event("no room audio for 15 s while keyed: ending the connection");
      EndOfConnection();
    }
  });
}

// ----- ending -----

void GatewayController::EndOfConnection() {
  if (bDisconnecting) return;
  bDisconnecting = true;
  StopSending();
  Unkey();
  StartInput();
  m_State.SetReconnectWanted(false);
  const bool reconnect = bLinkUp && m_Settings.main.RECO != 0;
  bStop = 1;
  if (m_Receiver.joinable()) m_Receiver.join();
  if (m_Sender.joinable()) m_Sender.join();
  if (m_Socket >= 0) {
    if (!bLinkUp && m_State.Connected()) {
      StopFlag once{0};
      const bool sent = CMsg(kCmdBye).Write(m_Socket, once);
      OLVEK_TRACE("Bye Message Sent :");
      OLVEK_TRACE(sent ? "Successfully\n" : "Failed\n");
    }
    ::shutdown(m_Socket, SHUT_RDWR);
    // Closed half a second later, without holding up the sound card.
    const int sock = m_Socket;
    QTimer::singleShot(500, &m_Context, [sock] { ::close(sock); });
    m_Socket = -1;
  }
  m_Outgoing.DeleteAll();
  m_Audio.In().m_Packets.DeleteAll();
  {
    std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
    CallList.clear();
    CommentList.clear();
    strTalker.clear();
  }
  Redraw();
  m_Ui.SetOnline(false);
  m_Ui.SetPushToTalkActive(false);
  const bool wasConnected = m_State.Connected();
  m_State.SetConnected(false);
  m_State.SetReconnectWanted(reconnect);
  bDisconnecting = false;
  if (wasConnected)
    m_Ui.Event(reconnect ? "connection lost; reconnecting" : (bLinkUp ? "connection lost" : "disconnected"));
}

void GatewayController::Disconnect() {
  bLinkUp = false;
  m_State.SetReconnectWanted(false);
  EndOfConnection();
}

void GatewayController::ServerText(const std::string& text) {
  nAnnounceCode = kAnnounceError;
  m_Ui.Event("the server ends the session: " + text);
  Disconnect();
  m_Settings.main.RECO = 0;
  m_Ui.MessageBox(text, MessageIcon::Information);
}

// ----- room and server changes -----

void GatewayController::Send() {
  if (!IsOnline()) return;
  const std::string oldRoom = m_Settings.main.ROOM;
  if (!TakeValues()) return;
  QueueJoin();
  if (m_Settings.main.ROOM != oldRoom) {
    m_Audio.Out().m_ReturnToInput = true;
    Unkey();
    idleTimer.Reset();
    nIdleTicks = 0;
    m_Ui.Event("joining room " + m_Settings.main.ROOM);
  }
  m_Store.SaveMainSettings(m_Settings.main);
}

void GatewayController::SelectRoom(const std::string& room) {
  m_Controls.room = room;
  if (!IsOnline() || !TakeValues()) return;
  QueueJoin();
  m_Audio.Out().m_ReturnToInput = true;
  Unkey();
  m_Ui.Event("joining room " + room);
}

void GatewayController::ChangeTo(const std::string& server, const std::string& room, int port) {
  if (IsOnline()) {
    if (std::to_string(port) == m_Controls.port && server == m_Controls.host) {
      if (room == m_Controls.room) return;
      m_Controls.room = room;
      {
        std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
        strTalker.clear();
      }
      Send();
      return;
    }
    Disconnect();
  }
  m_Controls.port = std::to_string(port);
  m_Controls.host = server;
  m_Controls.room = room;
  Connect();
}

// ----- the station list -----

void GatewayController::Redraw() {
  std::vector<std::string> lines;
  int selected = -1;
  std::string talker;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
    for (size_t i = 0; i < CallList.size(); ++i) {
      lines.push_back(CallList[i] + "\t" + (i < CommentList.size() ? CommentList[i] : std::string()));
      if (!strTalker.empty() && CallList[i] == strTalker) selected = static_cast<int>(i);
    }
    talker = strTalker;
  }
  const bool own = !talker.empty() && talker == m_Settings.main.CALL;
  m_Ui.ShowList(lines, selected, own);
  if (talker != m_LoggedTalker) {
    m_LoggedTalker = talker;
    m_Ui.Event(talker.empty() ? "nobody talks" : (own ? "talking: this gateway" : "talking: " + talker));
  }
}

// ----- audio routing -----

bool GatewayController::WantPacket(bool silent) {
  std::lock_guard<std::recursive_mutex> guard(m_Audio.Lock());
  return (strTalker.empty() && !silent) || strTalker == m_Settings.main.CALL;
}

void GatewayController::StartOutput() { m_Audio.StartOutput(); }
void GatewayController::StartInput() { m_Audio.StartInput(); }

void GatewayController::Key() {
  m_Ui.SetLamp(255, 0, 0);
  if (!bKeyed.exchange(true)) m_Ui.Event("transmitter keyed: room audio on the air");
  txDurationTimer.Reset();
}

void GatewayController::Unkey() {
  m_Ui.SetLamp(128, 128, 128);
  if (bKeyed.exchange(false)) m_Ui.Event("transmitter unkeyed");
}

void GatewayController::StartSending() {
  if (SquelchLineInUse() && m_Audio.In().m_VoxEnabled) return;
  m_Audio.In().m_CarrierOpen = true;
  StartInput();
}

void GatewayController::StopSending() {
  if (SquelchLineInUse() && m_Audio.In().m_VoxEnabled) return;
  m_Audio.In().m_CarrierOpen = false;
  StartOutput();
  bTimedOut = false;
  txRestartTimer.Reset();
  txDurationTimer.Reset();
  if (nServerVersion >= kFirstVersionWithEndTx) {
    m_Outgoing.Add(std::make_unique<CMsg>(kCmdEndTx));
  } else {
    for (int i = 0; i < 15; ++i) {
      auto silence = std::make_unique<SoundPacket>();
      silence->m_Silent = true;
      m_Audio.In().m_Packets.Add(std::move(silence));
    }
  }
}

void GatewayController::SetVoxEnabled(bool enabled) {
  if (SquelchLineInUse() && m_Audio.In().m_CarrierOpen) StopSending();
  m_Audio.In().m_VoxEnabled = enabled;
  m_Settings.main.voxEnabled = enabled;
}

void GatewayController::Identify(uint8_t command) {
  const auto& m = m_Settings.main;
  const bool on = command == kCmdCourtesy ? m.COUR != 0 : (command == kCmdSendId ? m.FRID != 0 : m.IDLE != 0);
  if (on) {
    StartOutput();
    const std::string& text = command == kCmdCourtesy ? m.R : m.ID;
    m_Audio.Out().m_Packets.Add(std::make_unique<SoundPacket>(m_Morse.MakeMorse(text)));
    if (command == kCmdCourtesy) {
      idleTimer.Reset();
      nIdleTicks = 0;
    }
    m_Ui.Event(command == kCmdCourtesy ? "sending courtesy \"" + text + "\"" : "identifying as \"" + text + "\"");
  }
  m_Audio.Out().m_ReturnToInput = true;
}

// ----- timers and the watchdog -----

void GatewayController::TimerTick() {
  // Push-to-talk is available only after a second without room audio.
  const uint32_t sinceAudio = m_Audio.Out().m_LastAudio.Elapsed();
  if (sinceAudio > 999 && !bOutputIdle) {
    m_Ui.SetPushToTalkActive(true);
    bOutputIdle = true;
  } else if (sinceAudio <= 999 && bOutputIdle) {
    m_Ui.SetPushToTalkActive(false);
    m_Audio.In().m_CarrierOpen = false;
    bOutputIdle = false;
  }
}

void GatewayController::TestModeStep() {
  m_TestTimer.stop();
  const int r = static_cast<int>(m_Random() % 10);
  if (r >= 4) {
    if (IsOnline() || m_State.Connecting())
      m_Audio.In().m_CarrierOpen = !m_Audio.In().m_CarrierOpen;
    else
      Connect();
  } else if (r >= 2) {
    if (IsOnline()) {
      OLVEK_TRACE("Change room\n");
      SelectRoom(std::to_string(100 + m_Random() % 10));
    } else if (!m_State.Connecting()) {
      OLVEK_TRACE("Connecting\n");
      Connect();
    }
  } else {
    if (IsOnline()) {
      OLVEK_TRACE("Disconnecting\n");
      Disconnect();
    } else if (!m_State.Connecting()) {
      OLVEK_TRACE("Connecting\n");
      Connect();
    }
  }
  if (!bClosing) m_TestTimer.start(m_Options.testStepMs);
}

void GatewayController::WatchdogLoop() {
  int passes = 0;
  std::unique_lock<std::mutex> lock(m_WatchdogLock);
  while (!m_WatchdogQuit) {
    m_WatchdogWake.wait_for(lock, std::chrono::milliseconds(m_Options.watchdogPeriodMs),
                            [&] { return m_WatchdogQuit; });
    if (m_WatchdogQuit) break;
    if (!m_State.Connected() && !m_State.Connecting() && m_State.ReconnectWanted()) {
      m_State.SetConnecting(true);
      // Connect runs on the main thread; wait until it has been handled.
      auto handled = std::make_shared<std::promise<void>>();
      auto done = handled->get_future();
      Post([this, handled] {
        Connect();
        handled->set_value();
      });
      lock.unlock();
      while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        std::lock_guard<std::mutex> quit(m_WatchdogLock);
        if (m_WatchdogQuit) return;
      }
      lock.lock();
    } else if (m_State.Connected() && m_State.ReconnectWanted()) {
      if (++passes >= 8) passes = 0;  // the reachability check comes with the dial-up option
    }
  }
}

// ----- shutdown -----

void GatewayController::Shutdown(std::function<void()> done) {
  bClosing = true;
  m_ShutdownDone = std::move(done);
  m_TestTimer.stop();
  m_Heartbeat.stop();
  Disconnect();
  auto& in = m_Audio.In();
  auto& out = m_Audio.Out();
  in.m_HandOver = false;
  out.m_HandOver = false;
  out.m_ReturnToInput = false;
  if (!in.m_Closed) in.Stop();
  if (!out.m_Closed) out.Stop();
  m_ShutdownWaits = 0;
  FinishShutdown();
  if (m_ShutdownDone) m_ShutdownPoll.start(20);
}

void GatewayController::FinishShutdown() {
  auto& in = m_Audio.In();
  auto& out = m_Audio.Out();
  // A device that never reports its close is not waited for forever.
  if ((!in.m_Closed || !out.m_Closed) && ++m_ShutdownWaits < 250) return;
  m_ShutdownPoll.stop();
  if (!out.m_Closed) {
    out.OnClose();
  }
  if (!in.m_Closed) in.OnClose();
  Unkey();
  {
    std::lock_guard<std::mutex> guard(m_WatchdogLock);
    m_WatchdogQuit = true;
  }
  m_WatchdogWake.notify_all();
  if (m_Watchdog.joinable()) m_Watchdog.join();
  if (!m_Store.SaveMainSettings(m_Settings.main)) m_Ui.Event("cannot save the settings to " + m_Store.Path());
  if (auto done = std::move(m_ShutdownDone)) {
    m_ShutdownDone = nullptr;
    done();
  }
}

}  // namespace olvek
