#pragma once

#include "b_json.h"
#include "b_plugin_factory.h"

#include <string>

namespace scenetool {

/// Writes [{"index": I, "type": T, "attributes": {...}}, ...], the objects of `factory` in
/// its order.
void writeObjects(base::JsonWriter& writer, const base::PluginFactory& factory);

/// Prints {"objects": [...]} (writeObjects) on standard output.
void printSceneJson(const base::PluginFactory& factory);

/// The JSON of a command given several files: {"files": [{"path": P, ...}, ...]}, each
/// entry the file's own members or its "error", printed on standard output at the end.
class FilesJson {
 public:
  FilesJson();
  /// Starts the entry of `path`; its members follow.
  base::JsonWriter& entry(const std::string& path);
  /// Ends the entry; a failed file gets {"error": the error line's text} as its member.
  void endEntry(bool succeeded);
  void print();

 private:
  base::JsonWriter m_writer;
};

}  // namespace scenetool
