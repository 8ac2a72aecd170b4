// Entries (observers, listeners) that stay registered while the handle that
// adding one gave lives; the list or the handle may go first. An entry may
// end its own registration while it is called. On one thread.
#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <utility>

namespace olvek {

template <typename Entry>
class Registrations {
  using Entries = std::map<int, Entry>;

 public:
  class Handle {
   public:
    Handle() = default;
    Handle(std::weak_ptr<Entries> entries, int id) : m_Entries(std::move(entries)), m_Id(id) {}
    Handle(Handle&& other) noexcept { *this = std::move(other); }
    Handle& operator=(Handle&& other) noexcept {
      End();
      m_Entries = std::move(other.m_Entries);
      m_Id = other.m_Id;
      other.m_Entries.reset();
      return *this;
    }
    ~Handle() { End(); }
    void End() {
      if (auto entries = m_Entries.lock()) entries->erase(m_Id);
      m_Entries.reset();
    }

   private:
    std::weak_ptr<Entries> m_Entries;
    int m_Id = 0;
  };

  [[nodiscard]] Handle Add(Entry entry) {
    const int id = m_NextId++;
    m_Entries->emplace(id, std::move(entry));
    return Handle(m_Entries, id);
  }
  template <typename Call>
  void ForEach(Call&& call) const {
    for (auto it = m_Entries->begin(); it != m_Entries->end();) {
      const auto next = std::next(it);
      call(it->second);
      it = next;
    }
  }

 private:
  std::shared_ptr<Entries> m_Entries = std::make_shared<Entries>();
  int m_NextId = 1;
};

}  // namespace olvek
