#pragma once

#include "b_api.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// The name of `names` that `word` most likely meant, for a "did you mean" line: the one of
/// fewest edits, letter case aside, counting a name's tail alone too (so that "colours"
/// finds "importColors"); none when every name is too far from it.
BASE1_API std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& names);

}  // namespace base
