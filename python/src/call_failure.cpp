/*
 * Turns an exception thrown by a call on a file into a CallFailure. A CallError already carries
 * its failure; anything else is sorted by scene::inputFailure, whose finer kinds are folded into
 * the module's.
 */
#include "call_failure.h"

#include "scene_input.h"

namespace pymeshport {
namespace {

CallFailure::Kind kindOf(scene::InputFailureKind kind) {
  using From = scene::InputFailureKind;
  using To = CallFailure::Kind;
  switch (kind) {
    case From::notFound:
      return To::notFound;
    case From::isDirectory:
      return To::isDirectory;
    case From::accessDenied:
      return To::accessDenied;
    case From::unsupported:
      return To::unsupported;
    // Empty, incomplete and corrupt inputs all become corrupt; a bad argument or any other kind
    // falls through to the generic error.
    case From::empty:
    case From::incomplete:
    case From::corrupt:
      return To::corrupt;
    case From::outOfMemory:
      return To::outOfMemory;
    case From::badArgument:
    case From::other:
      break;
  }
  return To::error;
}

}  // namespace

CallFailure failureOf(std::exception_ptr thrown, const std::string& path) {
  try {
    std::rethrow_exception(thrown);
  } catch (const CallError& error) {
    return error.failure();
  } catch (...) {
    const scene::InputFailure failure = scene::inputFailure(std::current_exception(), path);
    return {kindOf(failure.kind), failure.message};
  }
}

}  // namespace pymeshport
