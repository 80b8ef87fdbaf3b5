/*
 * Stores how an import ended as members of the importer's attribute map, under names interned
 * once, and reads them back into an ImportReport. markIncomplete and markNamesRead write those
 * members, and clearImportNotes removes all four of them. importReportOf always fills in the names
 * read. It fills the incomplete fields only when the element member is present.
 */
#include "scene_import_report.h"

#include "scene_mesh.h"

namespace scene {
namespace {

struct ReportNames {
  base::name_id element = base::intern("importEndedInElement");
  base::name_id read = base::intern("importInstancesRead");
  base::name_id declared = base::intern("importInstancesDeclared");
  base::name_id namesRead = base::intern("importNamesRead");
};

const ReportNames& names() {
  // A function-local static, so the four names are interned once, on the first call.
  static const ReportNames made;
  return made;
}

}  // namespace

void markIncomplete(base::AttribMap& importer, std::string_view element, std::uint64_t read, std::uint64_t declared) {
  importer.attribute<base::string>(names().element, base::string(element));
  importer.attribute<std::uint64_t>(names().read, read);
  importer.attribute<std::uint64_t>(names().declared, declared);
}

// One text, a name per line: a header name never holds a line break.
void markNamesRead(base::AttribMap& importer, const base::vector<base::string>& read) {
  // Every name is followed by '\n', the last one included; an empty list gives empty text.
  base::string joined;
  for (const base::string& name : read) {
    joined += name;
    joined += '\n';
  }
  importer.attribute<base::string>(names().namesRead, joined);
}

void clearImportNotes(base::AttribMap& importer) {
  importer.removeMember(names().element);
  importer.removeMember(names().read);
  importer.removeMember(names().declared);
  importer.removeMember(names().namesRead);
}

namespace {

base::vector<base::string> namesReadOf(const base::AttribMap& importer) {
  base::vector<base::string> read;
  const base::string joined = valueOf<base::string>(importer, names().namesRead).value_or(base::string());
  // Only text followed by a newline becomes a name, so "a\nb\n" gives ["a", "b"]. A missing member
  // gives an empty list.
  for (std::size_t start = 0, end; (end = joined.find('\n', start)) != base::string::npos; start = end + 1) {
    read.push_back(joined.substr(start, end - start));
  }
  return read;
}

}  // namespace

ImportReport importReportOf(const base::AttribMap& importer) {
  ImportReport report;
  report.namesRead = namesReadOf(importer);
  const std::optional<base::string> element = valueOf<base::string>(importer, names().element);
  // Without the element member the report keeps its defaults apart from namesRead. A missing count
  // below reads as 0.
  if (!element) return report;
  report.complete = false;
  report.element = *element;
  report.instancesRead = valueOf<std::uint64_t>(importer, names().read).value_or(0);
  report.instancesDeclared = valueOf<std::uint64_t>(importer, names().declared).value_or(0);
  return report;
}

}  // namespace scene
