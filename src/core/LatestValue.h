// The newest value of one kind, waiting for another thread to take it. A
// newer value replaces (or is merged into) the one still waiting, so a
// flood costs one value, however many arrive before the taker comes.
#pragma once

#include <mutex>
#include <optional>

namespace olvek {

template <typename T>
class LatestValue {
 public:
  // Changes the waiting value (a fresh T when none waits); true when none
  // waited, so that the caller arranges one take for it.
  template <typename Change>
  bool Update(Change&& change) {
    std::lock_guard<std::mutex> guard(m_Lock);
    const bool fresh = !m_Value.has_value();
    if (fresh) m_Value.emplace();
    change(*m_Value);
    return fresh;
  }

  std::optional<T> Take() {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::optional<T> value = std::move(m_Value);
    m_Value.reset();
    return value;
  }

 private:
  std::mutex m_Lock;
  std::optional<T> m_Value;
};

}  // namespace olvek
