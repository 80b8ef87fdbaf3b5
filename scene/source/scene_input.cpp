/*
 * Classifies the ways a scene file can fail to load into a kind and a path-prefixed message, and
 * checks a file before a plug-in reads it. openInput refuses an empty file. requireImportable and
 * openInputOfKind refuse a file that no plug-in imports or recognises. importInput loads the file
 * and then, through requireComplete, refuses data that ends early unless that is allowed.
 * importScene runs that whole path into a fresh scene and rethrows any failure as an input_error
 * classified by inputFailure.
 */
#include "scene_input.h"

#include "b_fs.h"
#include "b_path.h"
#include "b_string_conversion.h"
#include "scene_schema_registry.h"

#include <fmt/format.h>

#include <exception>

#include <cctype>
#include <new>

namespace scene {
namespace {

using Kind = InputFailureKind;

std::string fileMessage(std::string_view path, std::string_view text) {
  // Text that already starts with the path is kept as it is, so a message such as "a.ply:
  // permission denied" passed through twice does not get "a.ply: a.ply: ".
  if (text.starts_with(std::string(path) + ": ")) return std::string(text);
  return fmt::format("{}: {}", path, text);
}

// The path the system was asked for, when aliases made it differ from what the caller wrote.
std::string expandedNote(std::string_view path, std::string_view expanded) {
  if (expanded.empty() || expanded == path) return {};
  return fmt::format(" ({})", expanded);
}

[[noreturn]] void refuse(const char* function, Kind kind, std::string_view text) {
  base::raise<input_error>(function, text, kind);
}

// True only when bytes.size() bytes are read in full and, once lowered, equal `bytes`, so `bytes`
// must be lower case to match; a shorter stream gives false. The read moves the stream on.
bool startsWith(base::Stream& stream, std::string_view bytes) {
  std::string start(bytes.size(), '\0');
  return stream.read(start.data(), static_cast<std::uint32_t>(start.size())) == start.size() &&
         base::asciiLower(start) == bytes;
}

}  // namespace

input_error::input_error(std::string_view message, const char* file, const char* function, unsigned line,
                         InputFailureKind kind)
    : base::exception(message, file, function, line), m_kind(kind) {}

input_error::~input_error() = default;

// Rethrows `thrown` so that the first handler matching it gives the kind. input_error is built on
// base::exception, so it must be caught before the base::exception handler, which would otherwise
// call it corrupt.
InputFailure inputFailure(std::exception_ptr thrown, std::string_view path) {
  try {
    std::rethrow_exception(thrown);
  } catch (const input_error& error) {
    return {error.kind(), fileMessage(path, error.what())};
  } catch (const base::fs::file_not_found& error) {
    return {Kind::notFound, fileMessage(path, "no such file" + expandedNote(path, error.path()))};
  } catch (const base::fs::is_directory&) {
    return {Kind::isDirectory, fileMessage(path, "is a directory, not a file")};
  } catch (const base::fs::access_denied&) {
    return {Kind::accessDenied, fileMessage(path, "permission denied")};
  } catch (const base::invalid_argument& error) {
    return {Kind::badArgument, fileMessage(path, error.argument())};
  } catch (const base::api_exception& error) {
    return {Kind::other, fileMessage(path, "cannot read the file: " + base::systemErrorText(error.errorCode()))};
  } catch (const base::exception& error) {
    // A failure around its cause (a file that could not be written) is of the cause's kind.
    const auto* around = dynamic_cast<const std::nested_exception*>(&error);
    // Recurses into the nested cause only to take its kind; the message stays the outer failure's.
    if (around && around->nested_ptr())
      return {inputFailure(around->nested_ptr(), path).kind, fileMessage(path, error.what())};
    // What is left is the readers' own: the file's content stopped them.
    return {Kind::corrupt, fileMessage(path, error.what())};
  } catch (const std::bad_alloc&) {
    return {Kind::outOfMemory, fileMessage(path, "out of memory")};
  } catch (const std::exception& error) {
    return {Kind::other, fileMessage(path, error.what())};
  }
}

// Also tries `text` with its first letter lowered, so "No such file" is found in "a.ply: no such
// file". Empty text never matches.
bool carries(std::string_view line, std::string_view text) {
  if (text.empty()) return false;
  if (line.find(text) != std::string_view::npos) return true;
  std::string lowered(text);
  lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
  return line.find(lowered) != std::string_view::npos;
}

// Only bool parameters are normalised, ignoring case: "YES" gives "true" and "Off" gives "false".
// Any other word, and every non-bool value, is returned unchanged.
std::string parameterText(const base::Attribute& parameter, std::string_view value) {
  static const base::name_id boolType = base::intern("bool");
  if (parameter.type() != boolType) return std::string(value);
  const base::string word = base::asciiLower(value);
  if (word == "true" || word == "1" || word == "yes" || word == "on") return "true";
  if (word == "false" || word == "0" || word == "no" || word == "off") return "false";
  return std::string(value);
}

base::Stream openInput(std::string_view path) {
  base::Stream stream = base::fs::master().open(path, base::fs::openForReading);
  // Only a stream that reports its size can be refused as empty; one without that capability
  // passes even when it holds nothing.
  if (stream.has(base::capSize) && stream.getSize() == 0) refuse("scene::openInput", Kind::empty, "the file is empty");
  return stream;
}

std::string unrecognisedText(std::string_view extension) {
  // The kind is the extension up to its first dot: "ply.gz" gives "PLY" and the text "not a PLY
  // file: the plug-in for '.ply.gz' files …".
  const std::string_view kind = extension.substr(0, extension.find('.'));
  std::string upper(kind);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return fmt::format("not a {} file: the plug-in for '.{}' files does not recognise its content", upper, extension);
}

base::Stream openInputOfKind(std::string_view path, std::string_view extension, bool (*recognised)(base::Stream&)) {
  // The check reads from the probe, so a second stream is opened to hand the caller one at the
  // file's start.
  base::Stream probe = openInput(path);
  if (!recognised(probe)) refuse("scene::openInputOfKind", Kind::unsupported, unrecognisedText(extension));
  return openInput(path);
}

ImportReport incompleteReport(std::string_view element, std::uint64_t read, std::uint64_t declared) {
  ImportReport report;
  report.loaded = true;
  report.complete = false;
  report.element = element;
  report.instancesRead = read;
  report.instancesDeclared = declared;
  return report;
}

std::string incompleteText(std::string_view element, std::uint64_t read, std::uint64_t declared) {
  return fmt::format("the data ends early in element '{}': {} of {} instances read", element, read, declared);
}

void requireComplete(const ImportReport& report, bool allowIncomplete) {
  if (report.complete || allowIncomplete) return;
  refuse("scene::requireComplete", Kind::incomplete,
         incompleteText(report.element, report.instancesRead, report.instancesDeclared));
}

void requireImportable(SceneFactory& factory, std::string_view path) {
  // Opened only for its failures (missing file, directory, empty file); the stream is discarded.
  openInput(path);
  const base::string extension = base::asciiLower(base::getExtension(path));
  if (extension == "scene") {
    refuse("scene::requireImportable", Kind::unsupported, "an object-list file, not a file the scene plug-ins import");
  }
  base::AttribMap parameters;
  // A false result from getImporterParameters means no plug-in claims the extension, so the
  // message lists the extensions the plug-ins read.
  if (extension.empty() || !factory.getImporterParameters(path, parameters)) {
    refuse("scene::requireImportable", Kind::unsupported,
           fmt::format("no scene plug-in imports this kind of file (plug-ins read: {})",
                       factory.getSupportedExtensions(true)));
  }
  if (!factory.canImport(path)) {
    refuse("scene::requireImportable", Kind::unsupported, unrecognisedText(factory.importerExtension(path)));
  }
}

void importInput(SceneFactory& factory, base::PluginFactory& scene, std::string_view path,
                 const base::AttribMap& parameters, bool allowIncomplete) {
  requireImportable(factory, path);
  if (!factory.load(scene, path, parameters)) {
    refuse("scene::importInput", Kind::unsupported, unrecognisedText(factory.importerExtension(path)));
  }
  // lastImport is read right after load, so it reports this load.
  requireComplete(factory.lastImport(), allowIncomplete);
}

base::ref<base::PluginFactory> importScene(SceneFactory& factory, std::string_view path) {
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  register_scene_schema(*scene);
  try {
    base::AttribMap parameters;
    // The result is ignored here because requireImportable repeats this lookup and refuses the
    // file when it fails.
    factory.getImporterParameters(path, parameters);
    importInput(factory, *scene, path, parameters, false);
  } catch (...) {
    // Every failure, including an input_error from the checks, is classified again. fileMessage
    // keeps an already-prefixed message from gaining a second path.
    const InputFailure failure = inputFailure(std::current_exception(), path);
    base::raise<input_error>("scene::importScene", failure.message, failure.kind);
  }
  return scene;
}

base::Stream openObjectList(std::string_view path) {
  base::Stream probe = openInput(path);
  // A file whose first three bytes read "ply" in any case is refused; a file shorter than that
  // passes.
  if (startsWith(probe, "ply")) {
    refuse("scene::openObjectList", Kind::unsupported, "a PLY file, not an object-list file");
  }
  return openInput(path);
}

}  // namespace scene
