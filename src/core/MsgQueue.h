// A first-in first-out queue of owned objects with its own lock. The queue
// owns what it holds; whoever takes an object owns it from then on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace olvek {

template <typename T>
class MsgQueue {
 public:
  void Add(std::unique_ptr<T> item) {
    if (!item) return;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Items.push_back(std::move(item));
    }
    m_Added.notify_all();
    if (m_OnAdd) m_OnAdd();
  }

  // Adds at the tail and, beyond `limit` items, drops from the head: the
  // oldest go when a consumer falls behind. Returns how many were dropped.
  size_t AddDroppingOldest(std::unique_ptr<T> item, size_t limit) {
    if (!item) return 0;
    std::deque<std::unique_ptr<T>> dropped;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Items.push_back(std::move(item));
      while (m_Items.size() > limit && !m_Items.empty()) {
        dropped.push_back(std::move(m_Items.front()));
        m_Items.pop_front();
      }
    }
    m_Added.notify_all();
    if (m_OnAdd) m_OnAdd();
    return dropped.size();
  }

  // Called after every Add, on the adding thread; set before the queue is
  // shared, so a consumer can wait on several queues at once.
  void SetOnAdd(std::function<void()> onAdd) { m_OnAdd = std::move(onAdd); }

  // None when empty.
  std::unique_ptr<T> Take() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Items.empty()) return nullptr;
    auto item = std::move(m_Items.front());
    m_Items.pop_front();
    return item;
  }

  bool IsEmpty() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Items.empty();
  }

  size_t Count() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Items.size();
  }

  void DeleteAll() {
    std::deque<std::unique_ptr<T>> doomed;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      doomed.swap(m_Items);
    }
  }

  // Waits until the queue holds something or the timeout passes; true when
  // it is not empty. Lets a consumer react at once instead of polling.
  bool WaitNotEmpty(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Added.wait_for(lock, timeout, [&] { return !m_Items.empty(); });
  }

 private:
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Added;
  std::deque<std::unique_ptr<T>> m_Items;
  std::function<void()> m_OnAdd;
};

}  // namespace olvek
