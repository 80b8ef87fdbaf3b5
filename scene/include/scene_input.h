#pragma once

// What the front ends (scenetool, the Python module) share when they read a file that a
// person or a script named: one text for each everyday mistake, the same from every command
// and from Python, and one way to sort any failure into its kind.

#include "b_exception.h"
#include "b_stream.h"
#include "scene_factory.h"

#include <exception>
#include <string>
#include <string_view>

namespace scene {

/// The kinds of failure a front end tells apart (Python raises a class for each).
enum class InputFailureKind {
  notFound,      ///< no such file
  isDirectory,   ///< a directory where a file was asked for
  accessDenied,  ///< the file may not be read
  empty,         ///< the file holds no bytes
  unsupported,   ///< no plug-in reads its kind, or its content is not that kind
  incomplete,    ///< the data ends before the counts its header declares
  corrupt,       ///< the content is damaged: a bad header, damaged compressed data, ...
  badArgument,   ///< something the caller gave is not accepted (an alias that loops, ...)
  outOfMemory,
  other
};

/// A failure of the front ends' own checks: an empty file, a file of the wrong kind, an
/// incomplete file that was not allowed.
class input_error : public base::exception {
 public:
  input_error(std::string_view message, const char* file, const char* function, unsigned line, InputFailureKind kind);
  ~input_error() override;
  InputFailureKind kind() const { return m_kind; }

 private:
  InputFailureKind m_kind;
};

/// A failure as a front end reports it: its kind and "PATH: cause".
struct InputFailure {
  InputFailureKind kind = InputFailureKind::other;
  std::string message;
};

/// The failure that `thrown` (any exception of a call on the file at `path`) stands for.
InputFailure inputFailure(std::exception_ptr thrown, std::string_view path);

/// Whether `line`, a front end's own error or warning line, already carries the logged
/// message `text`, its first letter in either case ("The data ends early ..." follows a
/// file's name as "the data ends early ..."): the log line is then not shown again.
bool carries(std::string_view line, std::string_view text);

/// The text that a front end hands to a parameter's fromString for what a person wrote:
/// a bool takes true/false/1/0/yes/no/on/off in any letter case; other types take `value`
/// as it is.
std::string parameterText(const base::Attribute& parameter, std::string_view value);

/// Opens `path` for reading as the front ends do: a missing file, a directory and a file
/// that may not be read throw the file system's exceptions, an empty file input_error.
base::Stream openInput(std::string_view path);

/// The text for a file that the plug-in for its extension (`extension`, as "ply" or
/// "ply.gz") does not recognise: "not a PLY file: ...".
std::string unrecognisedText(std::string_view extension);

/// Opens `path` as openInput does, and refuses (unsupported, with unrecognisedText of
/// `extension`) a file whose start `recognised` does not take.
base::Stream openInputOfKind(std::string_view path, std::string_view extension, bool (*recognised)(base::Stream&));

/// The report of a read whose data ended inside `element` after `read` of `declared`
/// instances.
ImportReport incompleteReport(std::string_view element, std::uint64_t read, std::uint64_t declared);

/// Throws input_error (incomplete) unless `report` says the file was complete or
/// `allowIncomplete`; the text names the element and the counts.
void requireComplete(const ImportReport& report, bool allowIncomplete);

/// The text for a file whose data ended early: "the data ends early in element 'E': R of
/// D instances read".
std::string incompleteText(std::string_view element, std::uint64_t read, std::uint64_t declared);

/// Imports `path` into `scene` through `factory` with `parameters`, saying why when it
/// cannot: an object-list file, a kind no plug-in reads, a file that the plug-in for its
/// extension does not recognise, an empty one, an incomplete one (unless allowed).
/// Exceptions of the import itself propagate.
void importInput(SceneFactory& factory, base::PluginFactory& scene, std::string_view path,
                 const base::AttribMap& parameters, bool allowIncomplete);

/// Refuses what `importInput` would refuse before any parameter is looked at: the file
/// cannot be opened or is empty, is an object list, or no plug-in reads its extension.
void requireImportable(SceneFactory& factory, std::string_view path);

/// The scene in `path`, imported through `factory` with its importer's default parameters
/// into a new object factory that knows the scene schema: what a host needs in one call.
/// Every failure throws input_error, "PATH: cause", of the kind inputFailure gives it; a
/// file whose data ends early is one.
base::ref<base::PluginFactory> importScene(SceneFactory& factory, std::string_view path);

/// Opens an object-list file, refusing a file that is empty or a PLY file.
base::Stream openObjectList(std::string_view path);

}  // namespace scene
