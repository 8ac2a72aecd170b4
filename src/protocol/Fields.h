// One description of a record's fields serves both directions: a record
// lists its fields once, in a template that takes a reader or a writer,
// and neither side can drift from the other.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Transport.h"

namespace olvek {

class FieldReader {
 public:
  FieldReader(ByteSource& in, int& error) : m_In(in), m_Error(error) {}
  bool Text(std::string& value) { return ReceiveString(m_In, value, m_Error); }
  bool I32(int32_t& value) { return ReceiveI32(m_In, value, m_Error); }
  bool U32(uint32_t& value) { return ReceiveU32(m_In, value, m_Error); }
  // One byte, non-zero for true.
  bool Flag(bool& value) {
    uint8_t byte = 0;
    if (!ReceiveU8(m_In, byte, m_Error)) return false;
    value = byte != 0;
    return true;
  }
  // A time that travels as its low 32 bits, sign-extended on reading.
  bool Low32(int64_t& value) {
    int32_t low = 0;
    if (!ReceiveI32(m_In, low, m_Error)) return false;
    value = low;
    return true;
  }

 private:
  ByteSource& m_In;
  int& m_Error;
};

class FieldWriter {
 public:
  explicit FieldWriter(ByteSink& out) : m_Out(out) {}
  bool Text(const std::string& value) { return SendString(m_Out, value); }
  bool I32(const int32_t& value) { return SendI32(m_Out, value); }
  bool U32(const uint32_t& value) { return SendU32(m_Out, value); }
  bool Flag(const bool& value) { return SendU8(m_Out, value ? 1 : 0); }
  bool Low32(const int64_t& value) { return SendU32(m_Out, static_cast<uint32_t>(value & 0xFFFFFFFF)); }

 private:
  ByteSink& m_Out;
};

}  // namespace olvek
