#include <cerrno>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "gateway/SettingsStore.h"
#include "platform/IniFile.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"
#include "support/FileText.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;

// `text` with each of `edits` (from, to) made once.
std::string Edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << from << " is not in the file";
    else text.replace(at, from.size(), to);
  }
  return text;
}

// A file as an operator writes it: comments, odd spacing, quotes, a tab,
// keys the gateway does not know, values it cannot read or that read
// other than they are spelt, a preset list it adds to in memory, and a
// section of its own.
constexpr const char* kOperatorsFile =
    "; the gateway on the club's relay -- edited by hand\n"
    "[OLVEK_CLIENT]\n"
    "HOST = 127.0.0.1\n"
    "PORT=  +10024\n"
    "CALL=QA1BC-L\n"
    "ROOM=TEST\n"
    "COMM=\"Gateway Berlin, 145.500\"\n"
    "\tID=QA1BC\n"
    "RECO=yes\n"
    "COUR=5\n"
    "VOVB=2\n"
    "LINE = 0\n"
    "Remark=a key of the operator's own\n"
    "nPreset=1\n"
    "P0Name=Club\n"
    "P0Server=club.example\n"
    "P0Port=10024\n"
    "P0Room=CLUB\n"
    "IdleMessageTick=0\n"
    "nAnnounce=1\n"
    "File0=CQ\n"
    "Tick0=-3\n"
    "Morse0=1\n"
    "; the rest is as the gateway has it\n"
    "\n"
    "[TX_CTRL] ; rig\n"
    "TYPE=3\n"
    "COMPORT=abc\n"
    "TxTimeout=400 ; s\n"
    "HRKSQLLEVEL=6\n"
    "[Custom]\n"
    "Anything=goes\n";

// The same with CR LF line ends and no line end after the last line.
std::string DosFile() {
  std::string text;
  for (const char c : std::string(kOperatorsFile)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  text.resize(text.size() - 2);
  return text;
}

class SettingsTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir / "sub" / "olvek.ini").string(); }
  void WriteIni(const std::string& text) {
    fs::create_directories(dir / "sub");
    std::ofstream(Path()) << text;
  }
  ino_t Inode() const {
    struct stat st {};
    return ::stat(Path().c_str(), &st) == 0 ? st.st_ino : 0;
  }

  test::TempDir temp{"olvek-settings"};
  const fs::path& dir = temp.Path();
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  RigSettings r;
  EXPECT_TRUE(store.LoadMainSettings(m).empty());
  EXPECT_TRUE(store.LoadRigSettings(r).empty());
  EXPECT_EQ(m, DefaultMainSettings());
  EXPECT_EQ(r, RigSettings());
  EXPECT_EQ(m.host, kDefaultPublicServer);
  EXPECT_EQ(m.port, 10024);
  EXPECT_EQ(m.room, "NEW-LOGON");
  EXPECT_EQ(m.voxLevel, 1280);
  EXPECT_TRUE(m.voxEnabled);
  ASSERT_EQ(m.presets.size(), 3u);
  EXPECT_EQ(m.presets[2].name, "GermanServer PMR446");
  EXPECT_EQ(m.presets[2].port, 500);
  EXPECT_TRUE(m.announcements.empty());
  EXPECT_EQ(m.ConnectCodeShown(), "12");
  EXPECT_EQ(m.DisconnectCodeShown(), "21");
  EXPECT_EQ(m.internetTestUrl.rfind("http://", 0), 0u);  // plain HTTP: no certificates to go wrong
  EXPECT_EQ(r.txTimeoutS, 400);
  EXPECT_EQ(r.soundCard, 1);
  EXPECT_FALSE(fs::exists(Path()));  // reading creates nothing
}

TEST_F(SettingsTest, RoundTripKeepsEverythingAndTheFileIsPrivate) {
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  m.callsign = "QA1BC-L";
  m.comment = "Gateway Berlin, 145.500 MHz";  // a comma and a dot
  m.serverPassword = "s3cret";
  m.port = 500;
  m.voxEnabled = false;
  m.silenceLevel = 900;
  m.voxLevel = 3000;
  m.dtmfGains[7] = 1234;
  m.presets = {PresetServer{}, PresetServer{}};
  m.presets[0].name = "Local";
  m.presets[0].server = kDefaultPublicServer;
  m.presets[0].port = 10024;
  m.presets[1].password = "pw";
  m.announcements = {{"/tmp/a.wav", 3, false}, {"CQ", 0, true}};
  m.fixedSlots[4].file = "preset2.wav";
  m.fixedSlots[4].morse = false;
  m.connectCode = "55";
  m.internetTestUrl = "http://127.0.0.1:8080/generate_204";
  RigSettings r;
  r.txRestartS = 30;
  r.soundDevice = "plughw:CARD=Device,DEV=0";
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));

  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the folder it made

  // In an existing shared folder only the file is made private.
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(test::Succeeded(SettingsStore((dir / "beside.ini").string()).SaveRigSettings(r)));
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  MainSettings back = DefaultMainSettings();
  RigSettings rigBack;
  EXPECT_TRUE(store.LoadMainSettings(back).empty());
  EXPECT_TRUE(store.LoadRigSettings(rigBack).empty());
  EXPECT_EQ(back, m);
  EXPECT_EQ(rigBack, r);

  // A shorter list leaves no stale entries behind.
  m.presets.resize(1);
  m.announcements.clear();
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  back = DefaultMainSettings();
  EXPECT_TRUE(store.LoadMainSettings(back).empty());
  EXPECT_EQ(back.presets, m.presets);
  EXPECT_TRUE(back.announcements.empty());
  EXPECT_TRUE(store.HasServer());
}

// The order in which a fresh file gets its keys: the one earlier writers
// of these files used.
TEST_F(SettingsTest, ASaveWritesTheKeysInTheirOrder) {
  MainSettings m = DefaultMainSettings();
  m.presets.resize(2);
  m.announcements = {{"a.wav", 3, false}, {"CQ", 0, true}};
  ASSERT_TRUE(test::Succeeded(SettingsStore(Path()).SaveMainSettings(m)));
  std::ifstream in(Path());
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (const auto equals = line.find('='); equals != std::string::npos) keys.push_back(line.substr(0, equals));
  std::vector<std::string> expected = {"HOST", "CALL", "COMM", "ROOM", "PSWD", "ID",   "R",      "PASS",
                                       "PORT", "WPM",  "FREQ", "VOL",  "COUR", "ALC",  "FRID",   "IDLE",
                                       "SQUE", "RECO", "DTMFOL", "DIAL", "VOX", "AutoReturn", "VOVB", "VOXL",
                                       "ONTOP", "LINE"};
  for (int i = 0; i < 8; ++i) expected.push_back("DTMF" + std::to_string(i));
  expected.push_back("nPreset");
  for (const char* n : {"0", "1"})
    for (const char* field : {"Name", "Pass", "Room", "Server", "Port"}) expected.push_back(std::string("P") + n + field);
  expected.insert(expected.end(), {"IdleMessageTick", "nAnnounce", "File0", "Tick0", "Morse0", "File1", "Tick1", "Morse1"});
  for (const char* slot : kFixedSlotKeys) {
    expected.push_back(std::string(slot) + "Wmf");
    expected.push_back(std::string(slot) + "Morse");
  }
  expected.insert(expected.end(), {"ConnectDTMF", "DisconnectDTMF", "InternetTestUrl"});
  EXPECT_EQ(keys, expected);
}

TEST_F(SettingsTest, StoredValuesWithTheirRules) {
  WriteIni(
      "[OLVEK_CLIENT]\n"
      "VOX=700\n"
      "VOVB=2\n"
      "nPreset=1\n"
      "P0Name=Other\nP0Server=other.example\nP0Port=4000\nP0Room=X\n"
      "COMM=a, b\n"
      "[TX_CTRL]\nSNCRD=4\n");
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  RigSettings r;
  EXPECT_TRUE(store.LoadMainSettings(m).empty());
  EXPECT_TRUE(store.LoadRigSettings(r).empty());
  EXPECT_EQ(m.silenceLevel, 700);
  EXPECT_EQ(m.voxLevel, 700);       // no VOXL: the VOX value just read
  EXPECT_FALSE(m.voxEnabled);   // only 1 enables VOX
  EXPECT_EQ(m.comment, "a, b");    // an unquoted comma in a hand-edited file
  ASSERT_EQ(m.presets.size(), 3u);
  EXPECT_EQ(m.presets[0].server, "other.example");
  EXPECT_EQ(m.presets[1].server, kDefaultPublicServer);  // the default server is appended
  EXPECT_EQ(m.presets[1].room, "English");
  EXPECT_EQ(m.presets[2].room, "GERMAN");
  EXPECT_EQ(m.presets[2].name, kDefaultPublicServer);
  EXPECT_EQ(r.soundCard, 4);
  EXPECT_FALSE(store.HasServer());
}

// What a person types is what the gateway reads, sends and writes back.
TEST_F(SettingsTest, HandWrittenValuesAreTakenLiterallyAndKept) {
  struct Case {
    const char* line;     // as typed after "COMM="
    const char* value;    // as read
  };
  const Case cases[] = {
      {"Gateway Berlin; 145.500", "Gateway Berlin; 145.500"},
      {"pa;ss#word", "pa;ss#word"},
      {"QA1BC\\QRV", "QA1BC\\QRV"},
      {"a, b", "a, b"},
      {"  spaced out  ", "spaced out"},
      {"key=value=more", "key=value=more"},
      {"\"quoted, by an earlier writer\"", "quoted, by an earlier writer"},
      {"\"se\\cret\"", "se\\cret"},  // nothing inside quotes is an escape
      {"\"a \\\" b\"", "a \\\" b"},
      {"\"", "\""},
      {"", ""},
  };
  for (const auto& c : cases) {
    WriteIni(std::string("; my gateway\n[OLVEK_CLIENT]\nCOMM=") + c.line + "\nPSWD=" + c.line +
             "\nnot a setting\n[Admin]\nLIST=1\n");
    SettingsStore store(Path());
    MainSettings m = DefaultMainSettings();
    EXPECT_TRUE(store.LoadMainSettings(m).empty());
    EXPECT_EQ(m.comment, c.value) << c.line;
    EXPECT_EQ(m.serverPassword, c.value) << c.line;
    // Written back and read again: the same, and nothing else in the file lost.
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
    MainSettings back = DefaultMainSettings();
    EXPECT_TRUE(store.LoadMainSettings(back).empty());
    EXPECT_EQ(back.comment, c.value) << c.line;
    EXPECT_EQ(back.serverPassword, c.value) << c.line;
    std::ifstream in(Path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("; my gateway"), std::string::npos);
    EXPECT_NE(text.find("not a setting"), std::string::npos);
    EXPECT_NE(text.find("[Admin]\nLIST=1"), std::string::npos);
  }
  // Values that need it are quoted, with nothing escaped, so that they read
  // back the same; a line break cannot be on one line and becomes a blank.
  struct Written {
    const char* value;
    const char* line;
    const char* readBack;
  };
  const Written written[] = {
      {" leading blank", "\" leading blank\"", " leading blank"},
      {"trailing\\ ", "\"trailing\\ \"", "trailing\\ "},
      {"\"in quotes\"", "\"\"in quotes\"\"", "\"in quotes\""},
      {"back\\slash\"", "back\\slash\"", "back\\slash\""},
      {"two\nlines", "two lines", "two lines"},
      {"cr\r\nlf\n", "\"cr  lf \"", "cr  lf "},
  };
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  for (const auto& w : written) {
    m.comment = w.value;
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
    std::ifstream in(Path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(std::string("\nCOMM=") + w.line + "\n"), std::string::npos) << text;
    MainSettings back = DefaultMainSettings();
    EXPECT_TRUE(store.LoadMainSettings(back).empty());
    EXPECT_EQ(back.comment, w.readBack);
  }
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  fs::create_directories(dir / "sub");
  fs::create_directories(Path());  // a folder where the file should be
  SettingsStore store(Path());
  const Status readable = store.Readable();
  ASSERT_FALSE(readable);
  EXPECT_EQ(readable.Reason(), "not a regular file");
  const Status saved = store.SaveMainSettings(DefaultMainSettings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.Reason(), "not a regular file");
  EXPECT_TRUE(fs::is_directory(Path()));

  if (::geteuid() != 0) {  // root reads anything
    fs::remove(Path());
    WriteIni("[OLVEK_CLIENT]\nHOST=mine.example\n");
    ::chmod(Path().c_str(), 0);
    EXPECT_FALSE(store.Readable());
    EXPECT_FALSE(store.SaveMainSettings(DefaultMainSettings()));
    ::chmod(Path().c_str(), 0600);
    EXPECT_TRUE(store.HasServer());
  }

  // A missing file is fine: it is made on the first save.
  SettingsStore fresh((dir / "new" / "olvek.ini").string());
  EXPECT_TRUE(test::Succeeded(fresh.Readable()));
}

// `--config` naming a FIFO nobody writes to must not hang the gateway in open().
TEST_F(SettingsTest, AFifoIsUnreadableAndNothingWaitsForAWriter) {
  fs::create_directories(dir / "sub");
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  SettingsStore store(Path());
  struct Outcome {
    bool readable, saved, defaults;
  };
  auto attempt = std::async(std::launch::async, [&] {
    MainSettings m = DefaultMainSettings();
    RigSettings r;
    const bool noNotes = store.LoadMainSettings(m).empty() && store.LoadRigSettings(r).empty();
    const bool saved = store.SaveMainSettings(m).Ok();
    return Outcome{store.Readable().Ok(), saved, noNotes && m == DefaultMainSettings() && r == RigSettings()};
  });
  // The fault is a wait forever; a minute only keeps a slow machine from failing.
  const bool prompt = attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // A reader stuck in open() goes on once a writer comes, so that a hang
  // fails this test rather than stalling the suite.
  while (attempt.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (const int writer = ::open(Path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) ::close(writer);
  EXPECT_TRUE(prompt);
  const Outcome outcome = attempt.get();
  EXPECT_FALSE(outcome.readable);
  EXPECT_FALSE(outcome.saved);
  EXPECT_TRUE(outcome.defaults);
  EXPECT_TRUE(fs::is_fifo(Path()));
}

// A count of 0 or below reads no entries; one above the bound reads as many
// as the bound, with a note.
TEST_F(SettingsTest, ListCountsAreBounded) {
  struct Case {
    const char* count;
    size_t entries;
    bool noted;
  };
  const Case cases[] = {
      {"0", 0, false},       {"-1", 0, false},      {"-2147483648", 0, false},   {"2", 2, false},
      {"1000", 1000, false}, {"1001", 1000, true}, {"2147483647", 1000, true},
  };
  for (const auto& c : cases) {
    WriteIni(std::string("[OLVEK_CLIENT]\nnPreset=") + c.count + "\nnAnnounce=" + c.count +
             "\nP0Name=first\nFile0=first.wav\n");
    SettingsStore store(Path());
    MainSettings m = DefaultMainSettings();
    const auto notes = store.LoadMainSettings(m);
    EXPECT_EQ(m.announcements.size(), c.entries) << c.count;
    if (c.entries == 0) {
      EXPECT_EQ(m.presets, DefaultMainSettings().presets) << c.count;
    } else {
      // None of them is on the default server, whose two presets follow.
      EXPECT_EQ(m.presets.size(), c.entries + 2) << c.count;
      EXPECT_EQ(m.presets[0].name, "first");
      EXPECT_EQ(m.announcements[0].file, "first.wav");
    }
    std::vector<std::string> expected;
    if (c.noted) {
      for (const char* key : {"nPreset", "nAnnounce"})
        expected.push_back(std::string("settings: ") + key + "=" + c.count + " in [OLVEK_CLIENT] of " + Path() +
                           " is more than 1000 (allowed: a whole number from 0 to 1000); reading the first 1000,"
                           " the rest stays in the file as it is");
    }
    EXPECT_EQ(notes, expected);
  }
}

// Saving a shorter list removes the entries it no longer holds, but not
// those from the bound on, which were never read.
TEST_F(SettingsTest, ASaveKeepsTheEntriesBeyondTheBound) {
  std::string text = "[OLVEK_CLIENT]\nnPreset=1005\nnAnnounce=1005\nP01Name=looks like one\nFile1x=looks like one\n";
  for (int i = 0; i < 1005; ++i) {
    const std::string n = std::to_string(i);
    text += "P" + n + "Name=preset " + n + "\nFile" + n + "=file " + n + "\n";
  }
  WriteIni(text);
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  EXPECT_EQ(store.LoadMainSettings(m).size(), 2u);
  ASSERT_EQ(m.announcements.size(), 1000u);
  m.presets.resize(10);
  m.announcements.resize(3);
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));

  IniFile saved;
  const auto read = saved.ReadFrom(Path());
  ASSERT_TRUE(test::Succeeded(read));
  ASSERT_EQ(read.Value(), IniFile::Load::Read);
  for (int i : {0, 2, 3, 9, 10, 999, 1000, 1004}) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(saved.Value("OLVEK_CLIENT", "P" + n + "Name").has_value(), i < 10 || i >= 1000) << i;
    EXPECT_EQ(saved.Value("OLVEK_CLIENT", "File" + n).has_value(), i < 3 || i >= 1000) << i;
  }
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "P1004Name"), "preset 1004");
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "P01Name"), "looks like one");
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "File1x"), "looks like one");
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "nPreset"), "10");
}

// A value that does not read keeps its default, and the log says which
// key, what it holds, in which file, what is allowed and what is used: a
// slip of the keyboard may never silently turn a safety limit off. The
// value stays in the file as it was typed until a new one is set.
TEST_F(SettingsTest, ValuesThatDoNotReadAreLoggedAndKeptAsTyped) {
  const std::string text =
      "[OLVEK_CLIENT]\nPORT=ten\nWPM=22 \nFREQ=\nVOL=99999999999\nRECO=yes\nIdleMessageTick=0\n"
      "nAnnounce=2\nTick0=-3\nTick1=0\n"
      "[TX_CTRL]\nTxTimeout=400 ; s\nTxRestart=30s\nSQLLINE=-1\n";
  WriteIni(text);
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  RigSettings r;
  const std::string main = " in [OLVEK_CLIENT] of " + Path(), rig = " in [TX_CTRL] of " + Path();
  EXPECT_EQ(store.LoadMainSettings(m),
            (std::vector<std::string>{
                "settings: PORT=ten" + main + " is not a number (allowed: a whole number from 1 to 65535); using 10024",
                "settings: VOL=99999999999" + main +
                    " is out of range (allowed: a whole number from 0 to 32767); using 5000",
                "settings: RECO=yes" + main + " is not a number (allowed: 0 or 1); using 0",
                "settings: IdleMessageTick=0" + main + " is below 1 (allowed: a whole number, 1 or more); using 60",
                "settings: Tick0=-3" + main + " is below 1 (allowed: a whole number, 1 or more); using 0",
            }));
  EXPECT_EQ(store.LoadRigSettings(r),
            (std::vector<std::string>{
                "settings: TxTimeout=400 ; s" + rig + " is not a number (allowed: a whole number, 0 or more); using 400",
                "settings: TxRestart=30s" + rig + " is not a number (allowed: a whole number, 0 or more); using 0",
            }));
  EXPECT_EQ(m.port, kDefaultPort);
  EXPECT_EQ(m.morseWpm, 22);
  EXPECT_EQ(m.morseFrequency, 650);  // an empty value is as good as none
  EXPECT_EQ(m.morseVolume, 5000);
  EXPECT_EQ(m.idleMessageTick, 60);
  ASSERT_EQ(m.announcements.size(), 2u);
  EXPECT_EQ(m.announcements[0].tick, 0);  // the default: never played
  EXPECT_EQ(r.txTimeoutS, 400);
  EXPECT_EQ(r.txRestartS, 0);

  // The keys the rig reads itself are noted as it reads them, once each.
  const StoredSection txCtrl = store.Section("TX_CTRL");
  EXPECT_EQ(txCtrl.Int("SQLLINE", 0), -1);  // a number, if out of range: the rig's business
  EXPECT_EQ(txCtrl.Int("TxRestart", 0), 0);
  EXPECT_EQ(txCtrl.Int("TxRestart", 0), 0);
  EXPECT_EQ(txCtrl.Text("TxTimeout", ""), "400 ; s");
  EXPECT_EQ(txCtrl.TakeNotes(), std::vector<std::string>{"settings: TxRestart=30s" + rig +
                                                         " is not a number (allowed: a whole number); using 0"});
  EXPECT_TRUE(txCtrl.TakeNotes().empty());

  // Saved unchanged, every one stays as typed.
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));
  EXPECT_EQ(test::FileText(Path()), text);
  // A new value replaces the text.
  m.reconnect = 1;
  m.announcements[0].tick = 2;
  r.txTimeoutS = 300;
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));
  EXPECT_EQ(test::FileText(Path()),
            Edited(text, {{"RECO=yes", "RECO=1"}, {"Tick0=-3", "Tick0=2"}, {"TxTimeout=400 ; s", "TxTimeout=300"}}));
}

// The audio conditioning of TX_CTRL: a value that is allowed is taken;
// one out of range or that is not a number keeps the default, and the note
// names the key, the text, the file, what is allowed and what is used. A
// save that changed nothing leaves every text as typed.
TEST_F(SettingsTest, ConditioningKeysAreRangeCheckedAndKeptAsTyped) {
  const std::string rig = " in [TX_CTRL] of " + Path();
  const std::string tones = "0 (none) or one of the 50 standard tones, 67.0 to 254.1 Hz";
  struct Case {
    std::string line;
    std::function<bool(const AudioConditioning&)> took;
    std::string note;  // empty: none
  };
  const Case cases[] = {
      {"RxHighPass=1", [](const AudioConditioning& c) { return c.receive.highPass; }, ""},
      {"RxDeemphasis=1", [](const AudioConditioning& c) { return c.receive.deemphasis; }, ""},
      {"RxAgc=1", [](const AudioConditioning& c) { return c.receive.levelControl; }, ""},
      {"TxPreemphasis=1", [](const AudioConditioning& c) { return c.transmit.preemphasis; }, ""},
      {"TxLimit=-1", [](const AudioConditioning& c) { return c.transmit.limitDbfs == -1; }, ""},
      {"TxLimit=-30", [](const AudioConditioning& c) { return c.transmit.limitDbfs == -30; }, ""},
      {"TxCtcssHz=88.5", [](const AudioConditioning& c) { return c.transmit.toneHz == 88.5; }, ""},
      {"TxCtcssLevel=-25", [](const AudioConditioning& c) { return c.transmit.toneLevelDbfs == -25; }, ""},
      {"CtcssHz= +254.1", [](const AudioConditioning& c) { return c.toneSquelchHz == 254.1; }, ""},
      {"CtcssHz=67", [](const AudioConditioning& c) { return c.toneSquelchHz == 67; }, ""},
      {"RxAgc=yes", [](const AudioConditioning& c) { return !c.receive.levelControl; },
       "settings: RxAgc=yes" + rig + " is not a number (allowed: 0 or 1); using 0"},
      {"TxLimit=-31", [](const AudioConditioning& c) { return c.transmit.limitDbfs == 0; },
       "settings: TxLimit=-31" + rig + " is out of range (allowed: a whole number from -30 to 0); using 0"},
      {"TxLimit=3", [](const AudioConditioning& c) { return c.transmit.limitDbfs == 0; },
       "settings: TxLimit=3" + rig + " is out of range (allowed: a whole number from -30 to 0); using 0"},
      {"TxLimit=-1 dB", [](const AudioConditioning& c) { return c.transmit.limitDbfs == 0; },
       "settings: TxLimit=-1 dB" + rig + " is not a number (allowed: a whole number from -30 to 0); using 0"},
      {"TxCtcssLevel=0", [](const AudioConditioning& c) { return c.transmit.toneLevelDbfs == -20; },
       "settings: TxCtcssLevel=0" + rig + " is out of range (allowed: a whole number from -60 to -1); using -20"},
      {"TxCtcssLevel=-61", [](const AudioConditioning& c) { return c.transmit.toneLevelDbfs == -20; },
       "settings: TxCtcssLevel=-61" + rig + " is out of range (allowed: a whole number from -60 to -1); using -20"},
      {"TxCtcssHz=88", [](const AudioConditioning& c) { return c.transmit.toneHz == 0; },
       "settings: TxCtcssHz=88" + rig + " is not allowed (allowed: " + tones + "); using 0"},
      {"CtcssHz=88,5", [](const AudioConditioning& c) { return c.toneSquelchHz == 0; },
       "settings: CtcssHz=88,5" + rig + " is not a number (allowed: " + tones + "); using 0"},
      {"CtcssHz=1e2", [](const AudioConditioning& c) { return c.toneSquelchHz == 0; },
       "settings: CtcssHz=1e2" + rig + " is not a number (allowed: " + tones + "); using 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "[TX_CTRL]\n; the audio\n" + c.line + "\nTYPE=3\n";
    WriteIni(text);
    const ino_t inode = Inode();
    SettingsStore store(Path());
    RigSettings r;
    const auto notes = store.LoadRigSettings(r);
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    EXPECT_TRUE(c.took(r.conditioning));
    ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));
    EXPECT_EQ(test::FileText(Path()), text);
    EXPECT_EQ(Inode(), inode);
  }

  // A changed value replaces its line, and a key the file lacks is added
  // after the section's last key.
  WriteIni("[TX_CTRL]\nTxLimit=-31\nCtcssHz=88,5\nTYPE=3\n[Other]\n");
  SettingsStore store(Path());
  RigSettings r;
  (void)store.LoadRigSettings(r);
  r.conditioning.transmit.limitDbfs = -1;
  r.conditioning.toneSquelchHz = 88.5;
  r.conditioning.receive.highPass = true;
  r.conditioning.transmit.toneHz = 0;  // as read: not written
  ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));
  EXPECT_EQ(test::FileText(Path()), "[TX_CTRL]\nTxLimit=-1\nCtcssHz=88.5\nTYPE=3\nRxHighPass=1\n[Other]\n");
  RigSettings again;
  EXPECT_TRUE(SettingsStore(Path()).LoadRigSettings(again).empty());
  EXPECT_EQ(again.conditioning, r.conditioning);
}

// What the package installs reads without a note, and turns on the
// high-pass filter and the limit, and nothing else of the audio.
TEST(PackagedSettingsTest, TurnOnTheHighPassFilterAndTheLimit) {
  SettingsStore store(OLVEK_PACKAGED_SETTINGS);
  RigSettings r;
  EXPECT_TRUE(store.LoadRigSettings(r).empty());
  AudioConditioning expected;
  expected.receive.highPass = true;
  expected.transmit.limitDbfs = -1;
  EXPECT_EQ(r.conditioning, expected);
}

TEST(SettingNumberTest, WhatReadsAsAWholeNumber) {
  const struct {
    const char* text;
    NumberReading reading;
    int number;
  } cases[] = {
      {"42", NumberReading::Number, 42},          {"-7", NumberReading::Number, -7},
      {"+5", NumberReading::Number, 5},           {" 12", NumberReading::Number, 12},
      {"2147483647", NumberReading::Number, INT32_MAX},
      {"2147483648", NumberReading::OutOfRange, 0}, {"-99999999999", NumberReading::OutOfRange, 0},
      {"12 ", NumberReading::NotANumber, 0},      {"30s", NumberReading::NotANumber, 0},
      {"0x10", NumberReading::NotANumber, 0},     {"+-5", NumberReading::NotANumber, 0},
      {"-", NumberReading::NotANumber, 0},        {"99999999999x", NumberReading::NotANumber, 0},
  };
  for (const auto& c : cases) {
    int number = 0;
    EXPECT_EQ(ReadSettingNumber(c.text, number), c.reading) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
}

// What the main slider does with TYPE 4: one key of TX_CTRL written, and
// everything else in the file, known to the gateway or not, kept.
TEST_F(SettingsTest, SavingSomeValuesKeepsTheRestOfTheFile) {
  WriteIni(
      "[OLVEK_CLIENT]\nCALL=QA1BC-L\n"
      "[TX_CTRL] ; rig\nTYPE=4\nHRKCOMPORT=2\nHRKSQLLEVEL=6\n; the board's port\nCOM2=/dev/ttyUSB1\nTxTimeout=300\n");
  SettingsStore store(Path());
  ASSERT_TRUE(test::Succeeded(store.SaveValues("TX_CTRL", {{"HRKSQLLEVEL", "9"}})));
  std::ifstream in(Path());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "[OLVEK_CLIENT]\nCALL=QA1BC-L\n"
            "[TX_CTRL] ; rig\nTYPE=4\nHRKCOMPORT=2\nHRKSQLLEVEL=9\n; the board's port\nCOM2=/dev/ttyUSB1\nTxTimeout=300\n");
  EXPECT_EQ(store.Section("TX_CTRL").Int("HRKSQLLEVEL", 6), 9);
}

TEST_F(SettingsTest, UnwritablePlaceFails) {
  WriteIni("");
  fs::create_directories(dir / "ro");
  SettingsStore store((dir / "sub" / "olvek.ini" / "x.ini").string());  // a file where a folder must be
  const Status saved = store.SaveMainSettings(DefaultMainSettings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.Failure().code, ENOTDIR) << saved.Reason();
}

// Everything the gateway reads at start and writes back at the save
// moments, with nothing changed: the file is not even rewritten.
TEST_F(SettingsTest, ASaveThatChangesNothingLeavesTheFileAsItWas) {
  for (const std::string& text : {std::string(kOperatorsFile), DosFile(), std::string()}) {
    WriteIni(text);
    const ino_t inode = Inode();
    SettingsStore store(Path());
    MainSettings m = DefaultMainSettings();
    RigSettings r;
    (void)store.LoadMainSettings(m);
    (void)store.LoadRigSettings(r);
    // As the rig keying dialog reads and then writes its keys: a value
    // that did not read (COMPORT=abc) is shown and written as its default.
    const StoredSection txCtrl = store.Section("TX_CTRL");
    const SettingValues dialog = {{"TYPE", std::to_string(txCtrl.Int("TYPE", 3))},
                                  {"COMPORT", std::to_string(txCtrl.Int("COMPORT", 1))},
                                  {"HRKSQLLEVEL", std::to_string(txCtrl.Int("HRKSQLLEVEL", 6))},
                                  {"TxTimeout", std::to_string(r.txTimeoutS)}};
    m.connectCode = m.ConnectCodeShown();  // as a connect takes the control that shows it
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
    ASSERT_TRUE(test::Succeeded(store.SaveRigSettings(r)));
    ASSERT_TRUE(test::Succeeded(store.SaveValues("TX_CTRL", dialog)));
    EXPECT_EQ(test::FileText(Path()), text);
    EXPECT_EQ(Inode(), inode);
  }
  // With no file at all, none is made.
  fs::remove(Path());
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  (void)store.LoadMainSettings(m);
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  EXPECT_FALSE(fs::exists(Path()));
}

// What a change writes: the lines of the keys whose values changed, and a
// key the file lacks only when its value is not the one reading gave.
TEST_F(SettingsTest, ASaveWritesOnlyTheKeysThatChanged) {
  struct Case {
    const char* before;
    std::function<void(MainSettings&)> change;
    const char* after;
  };
  const Case cases[] = {
      {"[OLVEK_CLIENT]\nWPM = 18 ; wpm?\nRECO=0\n", [](MainSettings& m) { m.reconnect = 1; },
       "[OLVEK_CLIENT]\nWPM = 18 ; wpm?\nRECO=1\n"},
      {"[OLVEK_CLIENT]\nRECO=yes\n", [](MainSettings& m) { m.reconnect = 1; }, "[OLVEK_CLIENT]\nRECO=1\n"},
      {"[OLVEK_CLIENT]\nRECO=yes\n", [](MainSettings& m) { m.reconnect = 0; }, "[OLVEK_CLIENT]\nRECO=yes\n"},
      // Flags: any number but 0 is on, only 1 for DTMFOL and VOVB.
      {"[OLVEK_CLIENT]\nCOUR=5\nVOVB=2\n", [](MainSettings& m) { m.courtesyTones = 1; },
       "[OLVEK_CLIENT]\nCOUR=5\nVOVB=2\n"},
      {"[OLVEK_CLIENT]\nCOUR=5\nVOVB=2\n", [](MainSettings& m) { m.voxEnabled = true; },
       "[OLVEK_CLIENT]\nCOUR=5\nVOVB=1\n"},
      {"[OLVEK_CLIENT]\nPORT=+10024\n", [](MainSettings& m) { m.port = 10024; }, "[OLVEK_CLIENT]\nPORT=+10024\n"},
      // A default is not added; another value is, after the section's keys.
      {"[OLVEK_CLIENT]\nCALL=QA1BC-L\n; end\n", [](MainSettings& m) { m.morseWpm = 18; },
       "[OLVEK_CLIENT]\nCALL=QA1BC-L\n; end\n"},
      {"[OLVEK_CLIENT]\nCALL=QA1BC-L\n; end\n", [](MainSettings& m) { m.morseWpm = 25; },
       "[OLVEK_CLIENT]\nCALL=QA1BC-L\nWPM=25\n; end\n"},
      // An empty DTMF code is the code shown.
      {"; mine\n", [](MainSettings& m) { m.connectCode = "12"; }, "; mine\n"},
      {"; mine\n", [](MainSettings& m) { m.connectCode = "55"; }, "; mine\n\n[OLVEK_CLIENT]\nConnectDTMF=55\n"},
      // Without VOXL the open threshold is read as VOX: a new VOX keeps
      // the old threshold only by writing it.
      {"[OLVEK_CLIENT]\nVOX=700\n", [](MainSettings& m) { m.silenceLevel = 900; },
       "[OLVEK_CLIENT]\nVOX=900\nVOXL=700\n"},
      // Lists: only the entries that changed, and those gone are removed.
      {"[OLVEK_CLIENT]\nnAnnounce=2\nFile0=a.wav\nFile1=b.wav\nTick1=3\n",
       [](MainSettings& m) { m.announcements.erase(m.announcements.begin()); },
       "[OLVEK_CLIENT]\nnAnnounce=1\nFile0=b.wav\nTick0=3\n"},
      {"[OLVEK_CLIENT]\nnPreset=0\n", [](MainSettings& m) { m.presets = BuiltInPresets(); },
       "[OLVEK_CLIENT]\nnPreset=0\n"},
      {"[OLVEK_CLIENT]\nnPreset=1\nP0Name=Club\nP0Server=club.example\n",
       [](MainSettings& m) { m.presets[0].room = "CLUB"; },
       "[OLVEK_CLIENT]\nnPreset=3\nP0Name=Club\nP0Server=club.example\nP0Room=CLUB\n"
       "P1Name=europe.vyra-network.org\nP1Room=English\nP1Server=europe.vyra-network.org\nP1Port=10024\n"
       "P2Name=europe.vyra-network.org\nP2Room=GERMAN\nP2Server=europe.vyra-network.org\nP2Port=10024\n"},
  };
  for (const auto& c : cases) {
    WriteIni(c.before);
    SettingsStore store(Path());
    MainSettings m = DefaultMainSettings();
    (void)store.LoadMainSettings(m);
    c.change(m);
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
    EXPECT_EQ(test::FileText(Path()), c.after) << c.before;
    // Saved again, nothing more changes; read again, it is what was saved.
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
    EXPECT_EQ(test::FileText(Path()), c.after) << c.before;
  }
}

// A preset list longer than the bound: the entries past it stay as the
// operator wrote them, the built-in presets are not put over them, and
// the count that reaches them stays.
TEST_F(SettingsTest, EntriesPastTheBoundAreNeverOverwritten) {
  std::string text = "[OLVEK_CLIENT]\nnPreset=20000\nnAnnounce=20000\n";
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    text += "P" + n + "Name=preset " + n + "\nP" + n + "Server=host" + n + ".example\nFile" + n + "=file" + n + "\n";
  }
  WriteIni(text);
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  EXPECT_EQ(store.LoadMainSettings(m).size(), 2u);
  ASSERT_EQ(m.presets.size(), 1000u);
  ASSERT_EQ(m.announcements.size(), 1000u);
  EXPECT_EQ(m.presets[999].name, "preset 999");
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  EXPECT_EQ(test::FileText(Path()), text);

  m.presets[5].room = "EDITED";
  m.announcements[7].file = "edited.wav";
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  EXPECT_EQ(test::FileText(Path()), Edited(text, {{"File7=file7", "File7=edited.wav"}}) + "P5Room=EDITED\n");

  // Shorter than the bound, the list ends where the operator cut it, and
  // what was past the bound still stays in the file.
  m.presets.resize(10);
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  IniFile saved;
  ASSERT_TRUE(test::Succeeded(saved.ReadFrom(Path())));
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "nPreset"), "10");
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "nAnnounce"), "20000");
  EXPECT_FALSE(saved.Value("OLVEK_CLIENT", "P999Name"));
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "P1000Name"), "preset 1000");
  EXPECT_EQ(saved.Value("OLVEK_CLIENT", "P19999Server"), "host19999.example");

  // Nor below the bound do the built-ins go over keys the file holds.
  WriteIni("[OLVEK_CLIENT]\nnPreset=1\nP0Name=Club\nP2Name=mine, past the count\n");
  m = DefaultMainSettings();
  (void)SettingsStore(Path()).LoadMainSettings(m);
  ASSERT_EQ(m.presets.size(), 1u);
}

// The same store across saves: a value changed back is written back, and
// a hand edit of another key made meanwhile stays.
TEST_F(SettingsTest, LaterSavesFollowWhatTheFileHoldsNow) {
  WriteIni("[OLVEK_CLIENT]\nRECO=0\nWPM=18\n");
  SettingsStore store(Path());
  MainSettings m = DefaultMainSettings();
  (void)store.LoadMainSettings(m);
  m.reconnect = 1;
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  WriteIni("[OLVEK_CLIENT]\nRECO=1\nWPM=30 ; typed while it ran\n");
  m.reconnect = 0;
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(m)));
  EXPECT_EQ(test::FileText(Path()), "[OLVEK_CLIENT]\nRECO=0\nWPM=30 ; typed while it ran\n");
}

// A whole gateway from start to stop on the operator's file: a run that
// changes nothing leaves it byte for byte, and one that changes a setting
// changes that line and nothing else.
class SettingsRunTest : public SettingsTest {
 protected:
  void Run(const std::function<void(GatewayController&)>& during) {
    SettingsStore store(Path());
    GatewayController::Options options;
    options.clock = &clock;
    options.makeSession = [this](const SessionSettings&, int id, SessionEvents& events, QObject&,
                                 MsgQueue<SoundPacket>& sound, Wakeup&) -> std::unique_ptr<Session> {
      session = std::make_shared<test::FakeRecord>();
      session->id = id;
      session->events = &events;
      session->sound = &sound;
      return std::make_unique<test::FakeSession>(session);
    };
    options.makeRig = [](const SettingsSection& txCtrl, RigEnvironment environment) {
      return RigRegistry().Build(txCtrl, std::move(environment));
    };
    GatewayController gateway(store, ui, capture, playback, options);
    ui.Watch(gateway.State());
    gateway.Initialise("");
    during(gateway);
    bool done = false;
    gateway.Shutdown([&] { done = true; });
    EXPECT_TRUE(test::RunUntil([&] {
      for (test::ManualSoundDevice* device : {&capture, &playback}) {
        if (device->closeRequested) device->DeliverClose();
        else if (!device->queue.empty()) device->Complete();
      }
      return done;
    }));
    ui.Unwatch();
  }

 public:
  void ConnectOnline(GatewayController& gateway) {
    ASSERT_TRUE(gateway.Connect());
    ASSERT_TRUE(session);
    session->Deliver([](SessionEvents& e) { e.OnConnected(); });
    ASSERT_EQ(gateway.State().Status().link, LinkState::Online);
  }

 protected:
  ManualClock clock;
  test::ManualSoundDevice capture, playback;
  test::RecordingOperator ui;
  std::shared_ptr<test::FakeRecord> session;
};

TEST_F(SettingsRunTest, TheOperatorsFileChangesOnlyWhereTheGatewayChangedASetting) {
  struct Case {
    const char* what;
    std::function<void(SettingsRunTest&, GatewayController&)> during;
    std::vector<std::pair<std::string, std::string>> edits;
  };
  const Case cases[] = {
      {"nothing", [](SettingsRunTest&, GatewayController&) {}, {}},
      {"connect and disconnect",
       [](SettingsRunTest& t, GatewayController& g) {
         t.ConnectOnline(g);
         g.Disconnect();
       },
       {}},
      {"the editors' OK with nothing changed",
       [](SettingsRunTest&, GatewayController& g) {
         const MainSettings& shown = g.State().Status().settings;
         g.SetPresets(shown.presets);
         g.SetAnnouncements({shown.idleMessageTick, shown.announcements, shown.fixedSlots});
       },
       {}},
      {"Line In", [](SettingsRunTest&, GatewayController& g) { g.SetLineIn(true); }, {{"LINE = 0", "LINE = 1"}}},
      {"Always On Top, which the file lacks", [](SettingsRunTest&, GatewayController& g) { g.SetAlwaysOnTop(true); },
       {{"Morse0=1\n", "Morse0=1\nONTOP=1\n"}}},
      {"the Harkel level", [](SettingsRunTest&, GatewayController& g) { g.SetHarkelSquelchLevel(9); },
       {{"HRKSQLLEVEL=6", "HRKSQLLEVEL=9"}}},
      {"the window's place, a section the file lacks",
       [](SettingsRunTest&, GatewayController& g) { g.SaveWindowPlace({40, 50, 900, 640}); },
       {{"Anything=goes\n", "Anything=goes\n\n[WINDOW]\nLeft=40\nTop=50\nWidth=900\nHeight=640\n"}}},
      {"the administration dialog's name and one column's width",
       [](SettingsRunTest&, GatewayController& g) {
         g.SetRestrictedBy("night op");
         std::array<int, RestrictionList::kColumns> widths{};
         widths[6] = 333;
         g.SaveRestrictionColumns(widths);
       },
       {{"Anything=goes\n", "Anything=goes\n\n[Admin]\nRestrictedBy=night op\nCol6=333\n"}}},
      {"Auto-Reconnect ticked, over a value that did not read",
       [](SettingsRunTest& t, GatewayController& g) {
         ControlValues controls = g.State().Status().controls;
         controls.reconnect = true;
         g.SetControls(controls);
         t.ConnectOnline(g);
       },
       {{"RECO=yes", "RECO=1"}}},
  };
  for (const auto& c : cases) {
    WriteIni(kOperatorsFile);
    ui.Reset();
    Run([&](GatewayController& gateway) { c.during(*this, gateway); });
    EXPECT_EQ(test::FileText(Path()), Edited(kOperatorsFile, c.edits)) << c.what;
    EXPECT_TRUE(ui.Saw("settings: RECO=yes in [OLVEK_CLIENT] of " + Path() +
                       " is not a number (allowed: 0 or 1); using 0"))
        << c.what;
  }
}

}  // namespace
}  // namespace olvek
