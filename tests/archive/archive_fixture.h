// Temporary archive folders for the archive tests: forums written from topic
// lists, texts back to back as the archive keeps them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace mirt::testing {

struct FixtureTopic {
  std::string subject, author, date, text;
};

inline void WriteBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A fresh folder in the temporary folder, removed with everything in it on
// destruction.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirt-archive-test-XXXXXX";
    path_ = ::mkdtemp(&name[0]);
    path_ += '/';
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) std::perror("rm");
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Writes forum n as FORUM<n>.IDX / FORUM<n>.DAT (or the given names).
inline void WriteForum(const std::string& folder, int n, const std::vector<FixtureTopic>& topics,
                       std::string idxName = "", std::string datName = "") {
  if (idxName.empty()) idxName = "FORUM" + std::to_string(n) + ".IDX";
  if (datName.empty()) datName = "FORUM" + std::to_string(n) + ".DAT";
  std::string idx, dat;
  for (size_t i = 0; i < topics.size(); ++i) {
    const FixtureTopic& t = topics[i];
    idx += t.subject + '\t' + t.author + '\t' + t.date + '\t' + std::to_string(i) + '\t' +
           std::to_string(dat.size() + 1) + '\t' + std::to_string(t.text.size()) + '\n';
    dat += t.text;
  }
  WriteBytes(folder + idxName, idx);
  WriteBytes(folder + datName, dat);
}

}  // namespace mirt::testing
