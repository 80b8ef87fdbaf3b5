#pragma once

#include "b_attribute_map.h"

#include <cstdint>
#include <string_view>

namespace scene {

/// What a load learned of its file beyond its true or false. A file whose data ends before
/// the counts its header declares still loads (what was read is imported, with a warning);
/// the report is where a host learns that it is incomplete.
struct ImportReport {
  bool loaded = false;                  ///< load returned true
  bool complete = true;                 ///< false when the file's data ended early
  base::string element;                 ///< where the data ended (the element's name); empty when complete
  std::uint64_t instancesRead = 0;      ///< the instances of that element read whole
  std::uint64_t instancesDeclared = 0;  ///< the instances its header declares
  /// The warnings and errors the load logged, counted whatever the log's level.
  std::uint64_t findings = 0;
  /// Property names that the file's reader does not know but the import read after all (as
  /// texture coordinates, or kept them): a front end need not warn of them.
  base::vector<base::string> namesRead;
};

/// An importer's note on its own object that the data of its file ended inside `element`
/// after `read` of `declared` instances. The object carries it to the scene factory across
/// the plug-in boundary as attributes.
void markIncomplete(base::AttribMap& importer, std::string_view element, std::uint64_t read, std::uint64_t declared);
/// An importer's note on its own object of the names that ImportReport::namesRead lists.
void markNamesRead(base::AttribMap& importer, const base::vector<base::string>& names);
/// Removes the notes (before an import, so that a parameter cannot fake one).
void clearImportNotes(base::AttribMap& importer);
/// The report of an importer object after its import: complete unless it was marked.
ImportReport importReportOf(const base::AttribMap& importer);

}  // namespace scene
