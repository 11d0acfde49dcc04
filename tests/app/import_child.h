// Helpers for the tests of the window's import as a child process: mail,
// a folder's files, and holding mirt-import at a staged file through the
// stop_at_create preload (the test then signals it there).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace importchild {

// An mbox of count messages, each its own topic.
inline std::string Mbox(int count, const std::string& subject = "Thread") {
  std::string mbox;
  for (int i = 0; i < count; ++i)
    mbox += "From x@example.org Tue Mar  5 15:45:10 2002\nFrom: Writer " + std::to_string(i) +
            " <x@example.org>\nSubject: " + subject + " " + std::to_string(i) + "\nDate: " + std::to_string(1 + i % 28) +
            " Mar 2002 15:45:10 +0000\nMessage-ID: <" + subject + std::to_string(i) + "@x>\n\nText " +
            std::to_string(i) + ".\n\n";
  return mbox;
}

// Every file of a folder with its content.
inline std::map<std::string, std::string> Contents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_regular_file() ? testsupport::ReadAll(e.path()) : "<folder>";
  return out;
}

// The file names of Contents (a database's bytes make poor failure messages).
inline std::vector<std::string> Names(const std::map<std::string, std::string>& contents) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : contents) out.push_back(name);
  return out;
}

// The names of a folder's temporary files ("<file>.tmp-<pid>").
inline std::vector<std::string> Temporaries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

// The environment that makes mirt-import stop itself right after it has
// created its kth temporary file.
inline std::vector<std::string> StopAtStaged(int k) {
  return {std::string("LD_PRELOAD=") + MIRT_STOP_AT_CREATE, "MIRT_TEST_STOP_AT=.tmp-",
          "MIRT_TEST_STOP_COUNT=" + std::to_string(k)};
}

// The state letter of a process (R, S, T, Z...), '?' when it is gone.
inline char ProcessState(pid_t pid) {
  const std::string stat = testsupport::ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Waits (up to 20 s) until pid has stopped itself.
inline bool WaitUntilStopped(pid_t pid) {
  for (int i = 0; i < 20000; ++i) {
    const char state = ProcessState(pid);
    if (state == 'T' || state == 't') return true;
    if (state == 'Z' || state == '?') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// This process's child named mirt-import, -1 when there is none.
inline pid_t ImportChild() {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testsupport::ReadAll(e.path() / "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) != "mirt-import") continue;
    if (std::stol(stat.substr(close + 4)) == ::getpid()) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

}  // namespace importchild
