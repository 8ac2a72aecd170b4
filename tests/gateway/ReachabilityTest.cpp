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
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_EQ(reachability.urls, std::vector<std::string>{"http://127.0.0.1:9/check"});
  EXPECT_TRUE(sessions.empty());  // nothing before the answer
  EXPECT_EQ(Link(), LinkState::Connecting);
  // Neither the operator nor the watchdog starts a second attempt meanwhile.
  EXPECT_FALSE(gateway->Connect());
  gateway->WatchdogTick();
  EXPECT_EQ(reachability.urls.size(), 1u);

  reachability.Answer(false);
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(Status().statusText, "Unable to connect to the internet");
  EXPECT_TRUE(ui.Saw("Unable to connect to the internet"));
  EXPECT_EQ(Link(), LinkState::Offline);

  // Not stuck: the next Connect asks again.
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  EXPECT_EQ(reachability.urls.size(), 2u);
}

TEST_F(ReachabilityTest, AReachableInternetLetsTheConnectGoOn) {
  Start(DialUp());
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  reachability.Answer(true);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Current().opens, 1);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_TRUE(Online());
}

TEST_F(ReachabilityTest, DisconnectWhileAskingCancelsTheConnect) {
  Start(DialUp());
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  gateway->Disconnect();
  EXPECT_EQ(reachability.cancels, 1);
  EXPECT_EQ(Link(), LinkState::Offline);
  EXPECT_TRUE(sessions.empty());

  EXPECT_TRUE(test::Succeeded(gateway->Connect()));  // a fresh attempt asks anew
  EXPECT_EQ(reachability.urls.size(), 2u);
  reachability.Answer(true);
  EXPECT_EQ(sessions.size(), 1u);
}

// Every eighth watchdog pass while connected over a dial-up link that is
// kept (DIAL=1 and RECO=1) asks, and the answer changes nothing; otherwise
// the gateway calls no host but its server.
TEST_F(ReachabilityTest, TheWatchdogKeepsOnlyADialUpLinkInUse) {
  const struct {
    int dialUp, reconnect;
  } cases[] = {{1, 1}, {0, 1}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("DIAL=" + std::to_string(c.dialUp) + " RECO=" + std::to_string(c.reconnect));
    MainSettings main = DialUp();
    main.dialUp = c.dialUp;
    main.reconnect = c.reconnect;
    Restart(main);
    ASSERT_TRUE(test::Succeeded(gateway->Connect()));
    if (c.dialUp) reachability.Answer(true);
    ASSERT_EQ(sessions.size(), 1u);
    Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
    ASSERT_TRUE(Online());
    const size_t asked = reachability.urls.size();
    const size_t kept = c.dialUp && c.reconnect ? 1 : 0;
    for (int pass = 1; pass <= 7; ++pass) gateway->WatchdogTick();
    EXPECT_EQ(reachability.urls.size(), asked);
    gateway->WatchdogTick();
    EXPECT_EQ(reachability.urls.size(), asked + kept);
    if (kept) {
      EXPECT_EQ(reachability.urls.back(), main.internetTestUrl);
      reachability.Answer(false);
      EXPECT_TRUE(Online());
      EXPECT_EQ(sessions.size(), 1u);
    }
    for (int pass = 1; pass <= 8; ++pass) gateway->WatchdogTick();
    EXPECT_EQ(reachability.urls.size(), asked + 2 * kept);
  }
}

}  // namespace
}  // namespace olvek
