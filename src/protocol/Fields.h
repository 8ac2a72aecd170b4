// One description of a record's fields serves both directions: a record
// lists its fields once, in a template that takes a reader or a writer,
// and neither side can drift from the other. Each field says whether to go
// on (so none may be ignored); the reader or writer keeps why it stopped,
// for Outcome.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "protocol/Transport.h"

namespace olvek {

// What a change list's count of 0 stands for: no list at all, or an empty one.
enum class ZeroCount { NoList, EmptyList };

class FieldReader {
 public:
  explicit FieldReader(ByteSource& in) : m_In(in) {}

  // Each read first tries the bytes at hand, with no Status to build; only
  // when they run short does it take the general path, which may wait.
  [[nodiscard]] bool Text(std::string& value) {
    size_t length = 0;
    if (const unsigned char* text = m_In.TakeShortText(length)) {
      AssignText(value, text, length);
      return true;
    }
    return Keep(ReceiveString(m_In, value));
  }
  [[nodiscard]] bool I32(int32_t& value) {
    uint32_t raw = 0;
    if (!U32(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
  }
  [[nodiscard]] bool U32(uint32_t& value) {
    if (const unsigned char* b = m_In.TakeAtHand(4)) {
      value = LoadU32(b);
      return true;
    }
    return Keep(ReceiveU32(m_In, value));
  }
  // One byte, non-zero for true.
  [[nodiscard]] bool Flag(bool& value) {
    uint8_t byte = 0;
    if (const unsigned char* b = m_In.TakeAtHand(1))
      byte = *b;
    else if (!Keep(ReceiveU8(m_In, byte)))
      return false;
    value = byte != 0;
    return true;
  }
  // The same, kept as 0 or 1 in a byte.
  [[nodiscard]] bool Flag(uint8_t& value) {
    bool flag = false;
    if (!Flag(flag)) return false;
    value = flag ? 1 : 0;
    return true;
  }
  // A time that travels as its low 32 bits, sign-extended on reading.
  [[nodiscard]] bool Low32(int64_t& value) {
    int32_t low = 0;
    if (!I32(low)) return false;
    value = low;
    return true;
  }
  // A change of a kind its list does not allow: the whole message is refused.
  [[nodiscard]] bool Refuse(const char* list, uint32_t kind) {
    return Keep(Status::Failed(std::string("a ") + list + " change of kind " + std::to_string(kind) + " is not allowed",
                               kErrRefusedKind));
  }
  // An i32 count, then that many changes, each read by its own Fields. A
  // count below 0 reads an empty list. On failure no list is left. A list
  // already there is read over in place: its changes and their texts keep
  // their room, so that a reader that reuses its messages allocates
  // nothing once the lists it reads have been seen.
  template <typename List>
  [[nodiscard]] bool Changes(std::optional<List>& list, ZeroCount zero) {
    using Change = typename decltype(List::changes)::value_type;
    int32_t count = 0;
    if (!I32(count)) return false;
    if (count == 0 && zero == ZeroCount::NoList) {
      list.reset();
      return true;
    }
    auto& changes = list ? list->changes : list.emplace().changes;
    // The count is not trusted with memory: the list grows only as changes
    // actually arrive.
    const auto wanted = static_cast<size_t>(std::max(count, 0));
    for (size_t read = 0; read < wanted; ++read) {
      if (!m_In.EntryFits()) {
        m_Failure = ByteSource::ListTooLong();
        list.reset();
        return false;
      }
      if (read < changes.size())
        changes[read].Clear();
      else
        changes.emplace_back();
      if (!Change::Fields(*this, changes[read])) {
        list.reset();
        return false;
      }
    }
    changes.resize(wanted);
    return true;
  }

  // Done when every field was read (`read`), otherwise why one was not.
  Status Outcome(bool read) {
    if (read) return {};
    if (m_Failure.Ok()) return Status::Failed("a field could not be read");
    return std::move(m_Failure);
  }

 private:
  [[nodiscard]] bool Keep(Status status) {
    if (status.Ok()) return true;
    m_Failure = std::move(status);
    return false;
  }

  ByteSource& m_In;
  Status m_Failure;
};

class FieldWriter {
 public:
  explicit FieldWriter(ByteSink& out) : m_Out(out) {}

  [[nodiscard]] bool Text(const std::string& value) {
    Status written = SendString(m_Out, value);
    if (written.Ok()) return true;
    m_Failure = std::move(written);
    return false;
  }
  [[nodiscard]] bool I32(const int32_t& value) {
    SendI32(m_Out, value);
    return true;
  }
  [[nodiscard]] bool U32(const uint32_t& value) {
    SendU32(m_Out, value);
    return true;
  }
  [[nodiscard]] bool Flag(const bool& value) {
    SendU8(m_Out, value ? 1 : 0);
    return true;
  }
  [[nodiscard]] bool Flag(const uint8_t& value) { return Flag(value != 0); }
  [[nodiscard]] bool Low32(const int64_t& value) { return U32(static_cast<uint32_t>(value & 0xFFFFFFFF)); }
  // A kind the reader would refuse goes out alone.
  [[nodiscard]] bool Refuse(const char*, uint32_t) { return true; }
  // The count (0 for no list), then each change by its own Fields.
  template <typename List>
  [[nodiscard]] bool Changes(const std::optional<List>& list, ZeroCount) {
    using Change = typename decltype(List::changes)::value_type;
    if (!I32(list ? static_cast<int32_t>(list->changes.size()) : 0)) return false;
    if (!list) return true;
    for (const auto& change : list->changes)
      if (!Change::Fields(*this, change)) return false;
    return true;
  }

  // Done when every field was written (`written`), otherwise why one was not.
  Status Outcome(bool written) {
    if (written) return {};
    if (m_Failure.Ok()) return Status::Failed("a field could not be written");
    return std::move(m_Failure);
  }

 private:
  ByteSink& m_Out;
  Status m_Failure;
};

}  // namespace olvek
