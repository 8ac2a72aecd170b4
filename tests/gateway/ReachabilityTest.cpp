// The controller's use of the reachability check: before a dial-up
// connect, and now and then while the link is to be kept.
#include <gtest/gtest.h>

#include "support/ControllerFixture.h"

namespace olvek {
namespace {

class ReachabilityTest : public test::ControllerFixture {
 protected:
  static MainSettings DialUp() {
    MainSettings main = DefaultMainSettings();
    main.dialUp = 1;
    main.internetTestUrl = "http://127.0.0.1:9/check";
    return main;
  }
  LinkState Link() const { return Status().link; }
};

TEST_F(ReachabilityTest, WithTheBoxClearConnectAsksNothing) {
  Start();
  ConnectOnline();
  EXPECT_TRUE(reachability.urls.empty());
}

TEST_F(ReachabilityTest, AnUnreachableInternetStopsTheConnect) {
  Start(DialUp());
  gateway->Connect();
  ASSERT_EQ(reachability.urls, std::vector<std::string>{"http://127.0.0.1:9/check"});
  EXPECT_TRUE(sessions.empty());  // nothing before the answer
  EXPECT_EQ(Link(), LinkState::Connecting);
  // Neither the operator nor the watchdog starts a second attempt meanwhile.
  gateway->Connect();
  gateway->WatchdogTick();
  EXPECT_EQ(reachability.urls.size(), 1u);

  reachability.Answer(false);
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(Status().statusText, "Unable to connect to the internet");
  EXPECT_TRUE(ui.Saw("Unable to connect to the internet"));
  EXPECT_EQ(Link(), LinkState::Offline);

  // Not stuck: the next Connect asks again.
  gateway->Connect();
  EXPECT_EQ(reachability.urls.size(), 2u);
}

TEST_F(ReachabilityTest, AReachableInternetLetsTheConnectGoOn) {
  Start(DialUp());
  gateway->Connect();
  reachability.Answer(true);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Current().opens, 1);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_TRUE(Online());
}

TEST_F(ReachabilityTest, DisconnectWhileAskingCancelsTheConnect) {
  Start(DialUp());
  gateway->Connect();
  gateway->Disconnect();
  EXPECT_EQ(reachability.cancels, 1);
  EXPECT_EQ(Link(), LinkState::Offline);
  EXPECT_TRUE(sessions.empty());

  gateway->Connect();  // a fresh attempt asks anew
  EXPECT_EQ(reachability.urls.size(), 2u);
  reachability.Answer(true);
  EXPECT_EQ(sessions.size(), 1u);
}

// Every eighth watchdog pass while connected with reconnect set asks, and
// the answer changes nothing; without reconnect it never asks.
TEST_F(ReachabilityTest, TheWatchdogUsesTheInternetEveryEighthPassWhenTheLinkIsKept) {
  for (int reconnect : {1, 0}) {
    SCOPED_TRACE(reconnect);
    MainSettings main = DefaultMainSettings();
    main.reconnect = reconnect;
    Restart(main);
    ConnectOnline();
    for (int pass = 1; pass <= 7; ++pass) gateway->WatchdogTick();
    EXPECT_TRUE(reachability.urls.empty());
    gateway->WatchdogTick();
    EXPECT_EQ(reachability.urls.size(), reconnect ? 1u : 0u);
    if (reconnect) {
      EXPECT_EQ(reachability.urls[0], main.internetTestUrl);
      reachability.Answer(false);
      EXPECT_TRUE(Online());
      EXPECT_EQ(sessions.size(), 1u);
    }
    for (int pass = 1; pass <= 8; ++pass) gateway->WatchdogTick();
    EXPECT_EQ(reachability.urls.size(), reconnect ? 2u : 0u);
  }
}

}  // namespace
}  // namespace olvek
