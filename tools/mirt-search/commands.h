// mirt-search's commands: each takes the arguments after its name and
// returns the program's exit status (0 done or found, 1 nothing found or
// failed, 2 usage).
#pragma once

#include <string>
#include <vector>

#include "archive_access.h"
#include "record_output.h"

namespace mirt_search {

int CmdForums(Archive& archive, Output& output, const std::vector<std::string>& args);
int CmdList(Archive& archive, Output& output, const std::vector<std::string>& args);
int CmdSort(Archive& archive, Output& output, const std::vector<std::string>& args);
int CmdShow(Archive& archive, Output& output, const std::vector<std::string>& allArgs);
int CmdFind(Archive& archive, Output& output, const std::vector<std::string>& args);
int CmdIndex(Archive& archive, const std::vector<std::string>& args);

}  // namespace mirt_search
