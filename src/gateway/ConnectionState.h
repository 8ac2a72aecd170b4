// Connected / connecting / reconnect wanted, under one lock. Setting
// connected clears the other two.
#pragma once

#include <mutex>

namespace olvek {

class ConnectionState {
 public:
  bool Connected() const { return Get(m_Connected); }
  bool Connecting() const { return Get(m_Connecting); }
  bool ReconnectWanted() const { return Get(m_ReconnectWanted); }
  // Connected and not connecting.
  bool IsOnline() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Connected && !m_Connecting;
  }
  void SetConnected(bool value) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Connected = value;
    if (value) m_Connecting = m_ReconnectWanted = false;
  }
  void SetConnecting(bool value) { Set(m_Connecting, value); }
  void SetReconnectWanted(bool value) { Set(m_ReconnectWanted, value); }

 private:
  bool Get(const bool& flag) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return flag;
  }
  void Set(bool& flag, bool value) {
    std::lock_guard<std::mutex> guard(m_Lock);
    flag = value;
  }

  mutable std::mutex m_Lock;
  bool m_Connected = false;
  bool m_Connecting = false;
  bool m_ReconnectWanted = false;
};

}  // namespace olvek
