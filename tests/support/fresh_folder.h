#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace testing_support {

/// A new empty folder in the system's temporary folder, under a name that no other test (of
/// this process or another running beside it) holds: a name taken between choosing and
/// creating it is passed over. The caller removes it.
inline std::filesystem::path makeFreshFolder() {
  static std::atomic<unsigned> made{0};
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (;;) {
    const std::filesystem::path folder =
        temporary / ("meshport-test-" + std::to_string(clock) + "-" + std::to_string(made++));
    if (std::filesystem::create_directory(folder)) return folder;
  }
}

}  // namespace testing_support
