// A program of ours run as a child process, as an operator or a service
// manager runs it: its own environment additions, its output to a file or
// a descriptor, signals, and its exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace olvek::test {

class ChildProcess {
 public:
  // `extraEnvironment` holds NAME=VALUE entries that replace or add to ours.
  // Standard output and error go to `outputFd`, else to the file `outputPath`.
  ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
               const std::string& outputPath, int outputFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& extra : extraEnvironment) replaced = replaced || extra.substr(0, extra.find('=')) == name;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (::posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (m_Pid > 0 && !m_Status) {
      ::kill(m_Pid, SIGKILL);
      int status = 0;
      ::waitpid(m_Pid, &status, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_Pid > 0; }
  pid_t Pid() const { return m_Pid; }
  void Signal(int signal) const {
    if (m_Pid > 0 && !m_Status) ::kill(m_Pid, signal);
  }
  bool Running() {
    Poll();
    return m_Pid > 0 && !m_Status;
  }
  // Waits up to `ms` for the child to end; its wait status, or none.
  std::optional<int> Wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Running() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_Status;
  }

 private:
  void Poll() {
    if (m_Pid <= 0 || m_Status) return;
    int status = 0;
    if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) m_Status = status;
  }

  pid_t m_Pid = -1;
  std::optional<int> m_Status;
};

}  // namespace olvek::test
