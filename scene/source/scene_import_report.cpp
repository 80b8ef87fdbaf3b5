#include "scene_import_report.h"

#include "scene_mesh.h"

namespace scene {
namespace {

struct ReportNames {
  base::name_id element = base::intern("importEndedInElement");
  base::name_id read = base::intern("importInstancesRead");
  base::name_id declared = base::intern("importInstancesDeclared");
};

const ReportNames& names() {
  static const ReportNames made;
  return made;
}

}  // namespace

void markIncomplete(base::AttribMap& importer, std::string_view element, std::uint64_t read, std::uint64_t declared) {
  importer.attribute<base::string>(names().element, base::string(element));
  importer.attribute<std::uint64_t>(names().read, read);
  importer.attribute<std::uint64_t>(names().declared, declared);
}

void clearIncomplete(base::AttribMap& importer) {
  importer.removeMember(names().element);
  importer.removeMember(names().read);
  importer.removeMember(names().declared);
}

ImportReport importReportOf(const base::AttribMap& importer) {
  ImportReport report;
  const std::optional<base::string> element = valueOf<base::string>(importer, names().element);
  if (!element) return report;
  report.complete = false;
  report.element = *element;
  report.instancesRead = valueOf<std::uint64_t>(importer, names().read).value_or(0);
  report.instancesDeclared = valueOf<std::uint64_t>(importer, names().declared).value_or(0);
  return report;
}

}  // namespace scene
