// The end of a run and what the operator is told and asked, apart from the
// controller that uses them.
#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <string>

#include "gateway/GatewayState.h"
#include "gateway/OperatorDialog.h"
#include "gateway/ShutdownSequence.h"
#include "support/EventLoop.h"
#include "support/RecordingOperator.h"

namespace olvek {
namespace {

// Closed at once, after a few looks, or never, and what is let go at the
// finish gone at once or later: the sequence finishes once in every case,
// the caller hears of it only once all is gone, and a device that never
// reports is not waited for forever.
TEST(ShutdownSequenceTest, FinishesOnceWhenTheDevicesCloseOrTheWaitRunsOut) {
  const struct {
    const char* name;
    int closedAfterLooks;  // -1: never
    bool releasedLater;    // what the finish lets go reports back later
    bool doneAtOnce;
  } cases[] = {{"closed already", 0, false, true},
               {"closed already, released later", 0, true, false},
               {"closes soon", 3, false, false},
               {"never closes", -1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int looks = 0, finished = 0, done = 0;
    bool released = false;
    QObject context;
    ShutdownSequence shutdown([&] { return c.closedAfterLooks >= 0 && looks++ >= c.closedAfterLooks; },
                              [&](std::function<void()> then) {
                                ++finished;
                                const auto release = [&released, then] {
                                  released = true;
                                  then();
                                };
                                if (c.releasedLater)
                                  QTimer::singleShot(20, &context, release);
                                else
                                  release();
                              },
                              /*pollMs=*/5, /*maxPolls=*/10);
    EXPECT_FALSE(shutdown.Started());
    shutdown.Begin();
    EXPECT_TRUE(shutdown.Started());
    shutdown.AwaitDevices([&] {
      EXPECT_EQ(finished, 1);  // finished before the caller hears of it
      EXPECT_TRUE(released);
      ++done;
    });
    EXPECT_EQ(done == 1, c.doneAtOnce);
    ASSERT_TRUE(test::RunUntil([&] { return done == 1; }, 60000));
    test::RunFor(100);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(done, 1);
  }
}

TEST(OperatorDialogTest, MessagesAndQuestionsReachTheLogOnOneLine) {
  GatewayState state;
  test::RecordingOperator ui;
  ui.Watch(state);
  OperatorDialog dialog(ui, state);
  dialog.Tell("Unable to load Wave file x.wav\nSupported Format is PCM", MessageIcon::Error, "File Error");
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(ui.Saw("error [File Error]: Unable to load Wave file x.wav Supported Format is PCM"));
  dialog.Show("help", MessageIcon::Information);
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_FALSE(ui.Saw("help"));

  bool answered = false;
  dialog.Ask("Failed connection, Retry?", [&](bool yes) { answered = yes; });
  EXPECT_TRUE(ui.Saw("question: Failed connection, Retry?"));
  ui.Answer(true);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ui.Saw("answer: Yes"));
}

// A window may answer after the gateway has gone; the answer goes nowhere.
TEST(OperatorDialogTest, AnAnswerAfterTheDialogHasGoneIsDropped) {
  GatewayState state;
  test::RecordingOperator ui;
  bool answered = false;
  auto dialog = std::make_unique<OperatorDialog>(ui, state);
  dialog->Ask("Failed connection, Retry?", [&](bool) { answered = true; });
  dialog.reset();
  ui.Answer(true);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace olvek
