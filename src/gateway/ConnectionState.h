// Connected / connecting / reconnect wanted / link up. Setting connected
// clears connecting and reconnect wanted. Main thread only; whoever shows
// the connection is told of every change.
#pragma once

#include <functional>

namespace olvek {

class ConnectionState {
 public:
  bool Connected() const { return m_Connected; }
  bool Connecting() const { return m_Connecting; }
  bool ReconnectWanted() const { return m_ReconnectWanted; }
  // Cleared only by the operator's Disconnect: a drop after it is no reason
  // to reconnect.
  bool LinkUp() const { return m_LinkUp; }
  // Connected and not connecting.
  bool IsOnline() const { return m_Connected && !m_Connecting; }

  void SetConnected(bool value) {
    m_Connected = value;
    if (value) m_Connecting = m_ReconnectWanted = false;
    Changed();
  }
  void SetConnecting(bool value) {
    m_Connecting = value;
    Changed();
  }
  void SetReconnectWanted(bool value) { m_ReconnectWanted = value; }
  void SetLinkUp(bool value) { m_LinkUp = value; }
  void SetOnChange(std::function<void()> onChange) { m_OnChange = std::move(onChange); }

 private:
  void Changed() {
    if (m_OnChange) m_OnChange();
  }

  bool m_Connected = false;
  bool m_Connecting = false;
  bool m_ReconnectWanted = false;
  bool m_LinkUp = false;
  std::function<void()> m_OnChange;
};

}  // namespace olvek
