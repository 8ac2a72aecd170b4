// A name lookup that hangs, as a resolver whose servers do not answer:
// it returns only when released (or after a long time), so a caller that
// waits for it shows up as a long wait.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "session/NameLookup.h"
#include "support/Eventually.h"

namespace olvek::test {

class HangingLookup {
 public:
  static constexpr int kHangMs = 20000;

  ~HangingLookup() {
    {
      std::lock_guard<std::mutex> guard(m_State->lock);
      m_State->released = true;
    }
    m_State->cv.notify_all();
    // The lookup threads are detached: let them finish before the test does.
    Eventually([state = m_State] { return state->inside == 0; });
  }

  NameLookup Lookup() const {
    return [state = m_State](const std::string&) -> Result<in_addr> {
      ++state->inside;
      ++state->calls;
      std::unique_lock<std::mutex> lock(state->lock);
      state->cv.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] { return state->released; });
      --state->inside;
      return Error{0, "the resolver gave up"};
    };
  }
  int Calls() const { return m_State->calls; }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
  };
  std::shared_ptr<State> m_State = std::make_shared<State>();
};

}  // namespace olvek::test
