/*
 * Builds the _meshport module: routes the log through calls, makes the error classes, then adds
 * the read, scene and write bindings.
 */
#include "bindings.h"
#include "call_log.h"
#include "python_bridge.h"

PYBIND11_MODULE(_meshport, module) {
  module.doc() = "The compiled part of the meshport package; use the package, not this module.";
  module.attr("__version__") = MESHPORT_VERSION;
  pymeshport::CallLog::install();
  pymeshport::defineErrors(module);
  pymeshport::bindReadPly(module);
  pymeshport::bindScene(module);
  pymeshport::bindWritePly(module);
}
