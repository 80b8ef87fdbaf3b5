#pragma once

#include "b_fs.h"

namespace base::fs {

/// The descriptor of the "memory" file system, which serves the bytes of the living
/// MemoryFile objects under their paths. It is attached with the others when the master is
/// made, so that no file system joins the master's list while other threads open files.
ref<IPluginDesc> memoryFileSystem();

}  // namespace base::fs
