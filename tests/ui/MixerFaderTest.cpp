// The mixer fader and the level meter's automatic level control, against a
// mixer control held in memory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "support/StatusAssert.h"
#include "support/FakeMixerControl.h"
#include "ui/MixerFader.h"

namespace olvek {
namespace {

using test::FakeMixerControl;
using test::MixerState;
using test::Succeeded;
using Values = std::vector<long>;

// Shape of the fake control: channel count, the value range, how many slider steps span that
// range, and the starting value of each channel.
struct Control {
  int channels;
  long minimum;
  long maximum;
  long steps;
  Values values;
};

// A fader on a fake control.
struct FaderOnFake {
  // The values go into `state` before Init so that the fader's first reading sees them; Init's
  // result is kept in `status` rather than asserted, so refused cases can be built with the same
  // helper.
  FaderOnFake(Qt::Orientation orientation, const Control& c, FaderSubtype subtype = FaderSubtype::Main)
      : fader(orientation) {
    state.values = c.values;
    status = fader.Init(std::make_unique<FakeMixerControl>(state, c.channels, c.minimum, c.maximum, c.steps),
                        subtype);
  }
  // Declared before `fader`, so the state is built first and destroyed last, after the fader that
  // holds the fake control.
  MixerState state;
  MixerFader fader;
  Status status;
};

// QApplication::sendEvent delivers the event before returning, so a test can check the slider and
// the writes on the next line.
void SendKey(QWidget& widget, QEvent::Type type, int key) {
  QKeyEvent event(type, key, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(MixerFaderTest, InitRefusesWhatTheControlCannotDoAndLeavesTheSliderDisabled) {
  struct Case {
    const char* name;
    Control control;
    FaderSubtype subtype;
    bool works;
  };
  // Both controls map 0..100 onto 100 steps, so one slider step is one control unit.
  const Control mono{1, 0, 100, 100, {40}};
  const Control stereo{2, 0, 100, 100, {40, 40}};
  // A mono control works only as Main; "no range" has minimum equal to maximum; "more steps than
  // values" asks 20 steps of a range of only 10.
  for (const auto& c : {Case{"mono main", mono, FaderSubtype::Main, true},
                        Case{"mono left", mono, FaderSubtype::Left, false},
                        Case{"mono right", mono, FaderSubtype::Right, false},
                        Case{"mono balance", mono, FaderSubtype::Balance, false},
                        Case{"stereo left", stereo, FaderSubtype::Left, true},
                        Case{"stereo balance", stereo, FaderSubtype::Balance, true},
                        Case{"no range", Control{1, 50, 50, 1, {50}}, FaderSubtype::Main, false},
                        Case{"more steps than values", Control{1, 0, 10, 20, {5}}, FaderSubtype::Main, false}}) {
    FaderOnFake f(Qt::Horizontal, c.control, c.subtype);
    EXPECT_EQ(f.status.Ok(), c.works) << c.name;
    EXPECT_EQ(f.fader.IsInitialised(), c.works) << c.name;
    EXPECT_EQ(f.fader.isEnabled(), c.works) << c.name;
    // Only a refused Balance fader is checked for position: it is put back to the centre.
    if (!c.works && c.subtype == FaderSubtype::Balance) {
      EXPECT_EQ(f.fader.value(), 50) << "re-centred";
    }
    if (c.works) {
      EXPECT_FALSE(f.state.changed == nullptr) << c.name << ": listens for outside changes";
    }
    // A refused fader never writes, whatever happens to its slider.
    f.fader.setSliderPosition(70);
    f.fader.SetFaderValue();
    if (!c.works) {
      EXPECT_TRUE(f.state.writes.empty()) << c.name;
    }
  }
}

TEST(MixerFaderTest, NoControlAtAllLeavesItDisabled) {
  MixerFader fader(Qt::Vertical);
  EXPECT_FALSE(fader.Init(nullptr, FaderSubtype::Main).Ok());
  EXPECT_FALSE(fader.isEnabled());
  EXPECT_FALSE(fader.IsInitialised());
}

TEST(MixerFaderTest, AMainMoveOnAStereoControlKeepsTheBalanceOfTheLastReading) {
  struct Case {
    Values read;
    float balance;
    int shown;
    int moveTo;
    Values written;
  };
  // Balance is the weaker channel's share taken from one, signed toward the weaker side's
  // opposite: 15000 of 30000 gives -0.5. The slider shows the louder channel, and a move to 20000
  // scales the other by the same share, 20000 * 0.5 = 10000. Two silent channels read as centred,
  // so both get the new value.
  for (const auto& c : {Case{{30000, 15000}, -0.5f, 30000, 20000, {20000, 10000}},
                        Case{{15000, 30000}, 0.5f, 30000, 20000, {10000, 20000}},
                        Case{{0, 0}, 0.0f, 0, 1000, {1000, 1000}}}) {
    // 32768 steps over 0..32768: the slider and the control use the same numbers.
    FaderOnFake f(Qt::Horizontal, Control{2, 0, 32768, 32768, c.read});
    ASSERT_TRUE(Succeeded(f.status));
    EXPECT_FLOAT_EQ(f.fader.Balance(), c.balance) << c.read[0];
    EXPECT_EQ(f.fader.value(), c.shown) << c.read[0];
    f.fader.setSliderPosition(c.moveTo);  // as dragging the thumb does
    // A position set without the thumb held down is written at once.
    ASSERT_FALSE(f.state.writes.empty()) << c.read[0];
    EXPECT_EQ(f.state.writes.back(), c.written) << c.read[0];
  }
}

TEST(MixerFaderTest, StepsScaleBetweenSliderAndControl) {
  // 0..1000 in 100 steps: a slider step is 10 on the control.
  FaderOnFake f(Qt::Horizontal, Control{2, 0, 1000, 100, {555, 300}}, FaderSubtype::Left);
  ASSERT_TRUE(Succeeded(f.status));
  EXPECT_EQ(f.fader.maximum(), 100);
  // 555 at 10 per step shows as 55, the remainder dropped.
  EXPECT_EQ(f.fader.value(), 55);
  // Slider 20 is 200 on the control; a Left fader writes only the first channel and copies the
  // second as it was.
  f.fader.setSliderPosition(20);
  EXPECT_EQ(f.state.writes.back(), (Values{200, 300})) << "the right channel is left alone";
}

TEST(MixerFaderTest, BalanceShowsAndMovesTheSplitBetweenTheChannels) {
  FaderOnFake f(Qt::Horizontal, Control{2, 0, 100, 100, {100, 50}}, FaderSubtype::Balance);
  ASSERT_TRUE(Succeeded(f.status));
  // Slider range 0..100 with the centre at 50, so a balance of -0.5 shows as 25.
  EXPECT_EQ(f.fader.value(), 25);  // balance -0.5
  f.fader.setSliderPosition(75);   // toward the right: the left side is turned down
  // The louder channel keeps its level of 100 and the other gets half of it.
  EXPECT_EQ(f.state.writes.back(), (Values{50, 100}));
  f.fader.setSliderPosition(25);  // toward the left: the right side is turned down
  EXPECT_EQ(f.state.writes.back(), (Values{100, 50}));
}

TEST(MixerFaderTest, AVerticalSliderHasTheLoudestAtTheTop) {
  // A minimum above zero: the slider counts from it.
  FaderOnFake f(Qt::Vertical, Control{1, 10, 110, 100, {110}});
  ASSERT_TRUE(Succeeded(f.status));
  // Inverted: the slider shows the maximum less the control value, so 110 shows as 0, then a
  // position of 40 writes 110 - 40 = 70.
  EXPECT_EQ(f.fader.value(), 0);
  f.fader.setSliderPosition(40);
  EXPECT_EQ(f.state.writes.back(), (Values{70}));
  f.state.ChangeOutside({35});
  // 110 - 35 = 75.
  EXPECT_EQ(f.fader.value(), 75);
  // The up arrow moves toward the top, which is louder.
  SendKey(f.fader, QEvent::KeyPress, Qt::Key_Up);
  SendKey(f.fader, QEvent::KeyRelease, Qt::Key_Up);
  EXPECT_EQ(f.fader.value(), 74);
  // Released at 74, the write is 110 - 74 = 36.
  EXPECT_EQ(f.state.writes.back(), (Values{36}));
}

TEST(MixerFaderTest, AChangeMadeElsewhereMovesTheSliderWithoutWritingBack) {
  FaderOnFake f(Qt::Horizontal, Control{2, 0, 100, 100, {40, 40}});
  ASSERT_TRUE(Succeeded(f.status));
  f.state.ChangeOutside({80, 20});
  EXPECT_EQ(f.fader.value(), 80);
  // 20 is a quarter of 80, so the balance is 1 - 0.25 = 0.75 toward the left, -0.75.
  EXPECT_FLOAT_EQ(f.fader.Balance(), -0.75f);
  EXPECT_TRUE(f.state.writes.empty());
}

// Each Right press moves one line step; only the release writes the final value.
TEST(MixerFaderTest, AnArrowKeyWritesOnlyWhenItIsReleasedAPageStepAtOnce) {
  FaderOnFake f(Qt::Horizontal, Control{1, 0, 100, 100, {50}});
  ASSERT_TRUE(Succeeded(f.status));
  f.fader.setFocus();
  SendKey(f.fader, QEvent::KeyPress, Qt::Key_Right);
  SendKey(f.fader, QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(f.fader.value(), 52);
  EXPECT_TRUE(f.state.writes.empty()) << "line steps alone do not write";
  SendKey(f.fader, QEvent::KeyRelease, Qt::Key_Right);
  ASSERT_EQ(f.state.writes.size(), 1u);
  EXPECT_EQ(f.state.writes.back(), (Values{52}));

  // PageUp moves a page step of 10 and writes on the press, without waiting for a release.
  SendKey(f.fader, QEvent::KeyPress, Qt::Key_PageUp);
  ASSERT_EQ(f.state.writes.size(), 2u);
  EXPECT_EQ(f.state.writes.back(), (Values{62}));
}

TEST(MixerFaderTest, ReleasingTheThumbWrites) {
  FaderOnFake f(Qt::Horizontal, Control{1, 0, 100, 100, {50}});
  ASSERT_TRUE(Succeeded(f.status));
  f.fader.setSliderDown(true);
  f.fader.setSliderPosition(60);
  // While held, a change from elsewhere does not pull the thumb away.
  f.state.ChangeOutside({10});
  EXPECT_EQ(f.fader.sliderPosition(), 60);
  // Whatever was written while the thumb was held is cleared, so the count below covers only the
  // release.
  f.state.writes.clear();
  f.fader.setSliderDown(false);
  ASSERT_EQ(f.state.writes.size(), 1u);
  EXPECT_EQ(f.state.writes.back(), (Values{60}));
}

}  // namespace
}  // namespace olvek
