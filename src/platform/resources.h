// Data compiled into the program, looked up by resource name.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The bytes of a data resource (RT_RCDATA) such as "RTFINFO"; nullopt when
// the program has none of that name.
std::optional<std::string> LoadDataResource(const std::string& name);

}  // namespace platform
