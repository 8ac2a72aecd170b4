/*
 * Drives three widgets with synthesized events and checks what they send and draw.
 * PushToTalkButton is played through letter scripts: its press and release commands go out only on
 * edges while it is armed, and a press held across arming goes out later through the event queue.
 * ColorButton is checked as a red disc or ellipse whose accessible name follows its colour.
 * LevelMeter is checked for the number of segments each level lights, the colour of each segment
 * and where the segments are drawn from the bottom. SendMouse and AccessibleName do what a user
 * and a screen reader would.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "ui/ColorButton.h"
#include "ui/LevelMeter.h"
#include "ui/PushToTalkButton.h"

namespace olvek {
namespace {

// The event lands at the widget's centre. A press lists its button as held, while a release lists
// none, as Qt reports once the button is up.
void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button) {
  QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
  Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  QMouseEvent event(type, inside, widget.mapToGlobal(inside), button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// Reads the name through the accessibility interface, as a screen reader would get it.
QString AccessibleName(QWidget& widget) {
  return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
}

// Plays a script on a push-to-talk button and writes down what it sends,
// step by step: P press, R release (left button), A arm, D disarm, Q let
// queued events run, ? is the button held.
struct PushToTalkCase {
  const char* name;
  // hasPress and hasRelease choose whether the button gets each command; nullptr is passed for a
  // missing one.
  bool hasPress;
  bool hasRelease;
  std::string script;
  // trace is the expected output of Play for script.
  std::string trace;
};

// Lets gtest print a failing row as its name and script instead of raw bytes.
void PrintTo(const PushToTalkCase& row, std::ostream* out) { *out << row.name << " \"" << row.script << '"'; }

// Each step's letter is written to trace before the step runs, so a command fired by that step
// appends " press" or " release" right after it. For example, "APR" gives "A P press R release".
// The commands capture trace by reference and run only while Play is running.
std::string Play(const PushToTalkCase& row) {
  PushToTalkButton button;
  button.resize(60, 30);
  std::string trace;
  button.SetCommands(row.hasPress ? PushToTalkButton::Command([&] { trace += " press"; }) : nullptr,
                     row.hasRelease ? PushToTalkButton::Command([&] { trace += " release"; }) : nullptr);
  for (char step : row.script) {
    if (!trace.empty()) trace += ' ';
    trace += step;
    switch (step) {
      case 'P': SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton); break;
      case 'R': SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton); break;
      case 'A': button.SetActive(true); break;
      case 'D': button.SetActive(false); break;
      // Runs posted events. This is what lets a press held while disarmed go out, as in "PAQR"
      // giving "P A Q press R release".
      case 'Q': QCoreApplication::processEvents(); break;
      case '?': trace += button.IsPressed() ? " held" : " up"; break;
    }
  }
  return trace;
}

// Parameterised over the PushToTalkCase rows below; each row's name becomes the test name through
// the last lambda.
class PushToTalkEdges : public ::testing::TestWithParam<PushToTalkCase> {};

TEST_P(PushToTalkEdges, SendsOnlyOnItsEdges) { EXPECT_EQ(Play(GetParam()), GetParam().trace); }

INSTANTIATE_TEST_SUITE_P(
    PushToTalkButtonTest, PushToTalkEdges,
    ::testing::Values(
        PushToTalkCase{"ArmedPressAndRelease", true, true, "APR", "A P press R release"},
        // The press held while disarmed goes out queued, not inside SetActive.
        PushToTalkCase{"PressHeldWhileDisarmedGoesOutWhenArmed", true, true, "PAQR", "P A Q press R release"},
        PushToTalkCase{"DisarmedWhileHeldSendsNoRelease", true, true, "APDRQ", "A P press D R Q"},
        PushToTalkCase{"ArmingAnArmedButtonSendsNothing", true, true, "APAQR", "A P press A Q R release"},
        PushToTalkCase{"ArmingWhileNotPressedSendsNothing", true, true, "PRAQ", "P R A Q"},
        PushToTalkCase{"DisarmedPressAndReleaseSendNothing", true, true, "PRQ?", "P R Q ? up"},
        PushToTalkCase{"NoPressCommand", false, true, "P?AQR?", "P ? held A Q R release ? up"},
        PushToTalkCase{"NoReleaseCommand", true, false, "AP?R?", "A P press ? held R ? up"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records isDown() inside each command. The press command sees the button not yet down, and the
// release command sees it still down, so both commands run before the button's own handling.
TEST(PushToTalkButtonTest, EachCommandGoesOutBeforeTheButtonsOwnHandling) {
  PushToTalkButton button;
  button.resize(60, 30);
  std::vector<bool> downAtCommand;
  button.SetCommands([&] { downAtCommand.push_back(button.isDown()); },
                     [&] { downAtCommand.push_back(button.isDown()); });
  button.SetActive(true);
  SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_TRUE(button.isDown());
  SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton);
  EXPECT_FALSE(button.isDown());
  // The button is not yet drawn down at the press, still down at the release.
  EXPECT_EQ(downAtCommand, (std::vector<bool>{false, true}));
}

// A right-button press neither holds the button nor sends any command, and its release sends
// nothing either.
TEST(PushToTalkButtonTest, OtherButtonsNeitherPressNorSend) {
  PushToTalkButton button;
  button.resize(60, 30);
  int commands = 0;
  button.SetCommands([&] { ++commands; }, [&] { ++commands; });
  button.SetActive(true);
  SendMouse(button, QEvent::MouseButtonPress, Qt::RightButton);
  EXPECT_FALSE(button.IsPressed());
  SendMouse(button, QEvent::MouseButtonRelease, Qt::RightButton);
  EXPECT_EQ(commands, 0);
}

// The press is held while disarmed, so arming queues it. Destroying the button before the queue
// runs must drop that press.
TEST(PushToTalkButtonTest, AQueuedPressDiesWithItsButton) {
  int presses = 0;
  auto button = std::make_unique<PushToTalkButton>();
  button->resize(60, 30);
  button->SetCommands([&] { ++presses; }, nullptr);
  SendMouse(*button, QEvent::MouseButtonPress, Qt::LeftButton);
  button->SetActive(true);
  button.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(presses, 0);
}

TEST(PushToTalkButtonTest, ItsTextIsItsAccessibleName) {
  PushToTalkButton button;
  EXPECT_EQ(button.text(), "PTT");
  EXPECT_EQ(AccessibleName(button), "PTT");
}

const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

// Kept as a helper so every pixel check reads the same way.
QColor PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// At 20 × 20 the centre is red while pixels near the corners are not, which shows a disc. The
// widget is disabled and takes no clicks.
TEST(ColorButtonTest, IsARedDiscUntilToldOtherwiseAndSaysSo) {
  ColorButton lamp("Transmitter");
  lamp.resize(20, 20);
  EXPECT_EQ(lamp.Colour(), kRed);
  QImage image = lamp.grab().toImage();
  EXPECT_EQ(PixelAt(image, 10, 10), kRed);
  EXPECT_NE(PixelAt(image, 1, 1), kRed);  // a disc, not a square
  EXPECT_NE(PixelAt(image, 18, 18), kRed);
  EXPECT_EQ(AccessibleName(lamp), "Transmitter: red");
  EXPECT_FALSE(lamp.isEnabled());  // it takes no clicks
}

// The colour is set before the first size and grab. The expected names map grey to "grey", a shade
// between red and grey to "red", and pure blue to the hex form "#0000ff".
TEST(ColorButtonTest, AColourSetBeforeItIsShownIsTheOneDrawn) {
  ColorButton lamp("Transmitter");
  lamp.SetColour(kGrey);
  lamp.resize(20, 20);
  EXPECT_EQ(PixelAt(lamp.grab().toImage(), 10, 10), kGrey);
  EXPECT_EQ(AccessibleName(lamp), "Transmitter: grey");
  lamp.SetColour(QColor(200, 56, 56));  // red fading to grey
  EXPECT_EQ(PixelAt(lamp.grab().toImage(), 10, 10), QColor(200, 56, 56));
  EXPECT_EQ(AccessibleName(lamp), "Transmitter: red");
  lamp.SetColour(QColor(0, 0, 255));
  EXPECT_EQ(AccessibleName(lamp), "Transmitter: #0000ff");
}

// In a 40 × 20 widget a circle of the height would span only about x 10 to 30, yet x 4 and x 35
// are red. Each outline check accepts either of two pixels, because the centre of an even size
// falls between two pixels.
TEST(ColorButtonTest, ARectangleGivesAnEllipseTouchingEachSideInBlack) {
  ColorButton lamp("Transmitter");
  lamp.resize(40, 20);
  QImage image = lamp.grab().toImage();
  // Wider than a circle of the height would be, but not into the corners.
  EXPECT_EQ(PixelAt(image, 4, 10), kRed);
  EXPECT_EQ(PixelAt(image, 35, 10), kRed);
  EXPECT_NE(PixelAt(image, 2, 2), kRed);
  // The outline reaches the edges of the widget and stays inside it.
  auto black = [&](int x, int y) { return PixelAt(image, x, y) == QColor(Qt::black); };
  EXPECT_TRUE(black(0, 9) || black(0, 10));
  EXPECT_TRUE(black(39, 9) || black(39, 10));
  EXPECT_TRUE(black(19, 0) || black(20, 0));
  EXPECT_TRUE(black(19, 19) || black(20, 19));
}

// The expected rows fit floor(level × 10 / 32768) clamped to 0..10. For example, 3276 gives
// 0.9998, so 0 segments, 3277 gives 1.00006, so 1, and 29491 gives 8.9999, so 8. A negative level
// lights none and a huge one lights all 10.
TEST(LevelMeterTest, LevelsLightSegmentsOnThePeakScale) {
  struct Row {
    int level;
    int lit;
  };
  for (Row row : {Row{0, 0}, Row{3276, 0}, Row{3277, 1}, Row{29491, 8}, Row{29492, 9}, Row{32767, 9},
                  Row{32768, 10}, Row{-5, 0}, Row{1 << 30, 10}}) {
    EXPECT_EQ(LevelMeter::LitSegments(row.level), row.lit) << row.level;
  }
}

// The first seven segments rise in green: 155 plus roughly 14 per step, up to 240. Every segment
// from 7 up to kSegments is pure red.
TEST(LevelMeterTest, SegmentsAreGreenRisingToRed) {
  const int greens[] = {155, 169, 183, 197, 212, 226, 240};
  for (int segment = 0; segment < 7; ++segment) {
    EXPECT_EQ(LevelMeter::SegmentColour(segment), QColor(0, greens[segment], 0)) << segment;
  }
  for (int segment = 7; segment < LevelMeter::kSegments; ++segment) {
    EXPECT_EQ(LevelMeter::SegmentColour(segment), kRed) << segment;
  }
}

// A height of 100 gives 10-pixel segments counted from the bottom: y 95 lies in segment 0, y 75 in
// segment 2, y 65 in segment 3 and y 35 in segment 6. 3 × 3277 lights exactly segments 0 to 2.
TEST(LevelMeterTest, DrawsTheLitSegmentsFromTheBottomOnGrey) {
  const QColor background(192, 192, 192);
  LevelMeter meter;
  meter.resize(10, 100);  // segments of 10 pixels: 9 lit and 1 of background
  QImage image = meter.grab().toImage();
  EXPECT_EQ(PixelAt(image, 5, 95), background);

  meter.SetLevel(3 * 3277);
  image = meter.grab().toImage();
  EXPECT_EQ(PixelAt(image, 5, 95), QColor(0, 155, 0));
  EXPECT_EQ(PixelAt(image, 5, 99), background);  // the gap between two segments
  EXPECT_EQ(PixelAt(image, 5, 75), QColor(0, 183, 0));
  EXPECT_EQ(PixelAt(image, 5, 65), background);

  meter.SetLevel(LevelMeter::kFullScale);
  image = meter.grab().toImage();
  // Full scale lights the top segment red, and segment 6 is drawn the full width, from x 0 to x 9.
  EXPECT_EQ(PixelAt(image, 5, 4), kRed);
  EXPECT_EQ(PixelAt(image, 0, 35), QColor(0, 240, 0));
  EXPECT_EQ(PixelAt(image, 9, 35), QColor(0, 240, 0));
}

}  // namespace
}  // namespace olvek
