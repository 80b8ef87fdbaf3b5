#pragma once

// The PLY reader's interface: what a receiver is, the header parser, and readFile, which
// reads a whole file into a receiver. The body readers behind it are templates over the
// receiver (ply_ascii_body.h, ply_binary_body.h).

#include "b_log.h"
#include "b_stream.h"
#include "ply_ascii_body.h"
#include "ply_binary_body.h"
#include "ply_format.h"
#include "ply_value.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace ply {

/// What the body reader calls, in this order: `plyElement` once per element in header order
/// (also for a count of 0), true to have its instances delivered; for each delivered instance
/// `beginInstance(i)` before its first property; then `plyProperty` once per property
/// instance, with the values valid only during the call. The reader is a template over the
/// receiver so that the per-property call is inlined, never a virtual call.
///
/// A receiver may also have `bool plyPlan(const Element&, ElementPlan&)`: asked after
/// plyElement said yes, it may fill a plan that tells where each property goes (see
/// ply_plan.h); the reader then moves whole columns into place and calls plyProperty only
/// for the properties the plan leaves to it. A receiver without plans, or one that answers
/// false, has every property delivered: it is the same reading path with a plan that
/// delivers all. A plan that does not fit the element throws base::invalid_argument.
///
/// A receiver may also have `void dropInstance(std::uint32_t)`. It then gets
/// `beginInstance(i)` before every instance that is read one by one (not only delivered
/// ones), and `dropInstance(i)` after such an instance that could not be read whole: an
/// ASCII line that does not parse (the reader skips the line and goes on) or data that ends
/// inside it. Whatever of instance i reached the receiver before, through plyProperty or
/// the plan's arrays and sinks, is the receiver's to undo or keep. Instances read in bulk
/// are always whole.
template <class R>
concept Receiver = requires(R& receiver, const Element& element, const Property& property, const ValueArray& values,
                            std::uint32_t index) {
  { receiver.plyElement(element) } -> std::convertible_to<bool>;
  receiver.beginInstance(index);
  receiver.plyProperty(element, property, values);
};

/// Reads a PLY header from `stream` into the empty `header`. True when end_header was
/// reached; the stream is then at the body's first byte (when it can position), and for a
/// binary body its tag carries the byte order: low half the data's, high half the
/// machine's (0 little-endian, 1 big-endian). Every failure is logged with its cause, which
/// `cause`, when given, also receives.
bool parseHeader(Header& header, base::Stream& stream, std::string* cause = nullptr);

/// Whether the data starts, after white space, with "ply" in any letter case: what a file
/// must do to be read as PLY at all. Reads at most the blanks and three bytes.
bool startsLikePly(base::Stream& stream);

/// How a read ended: complete, or why and where it stopped.
struct ReadResult {
  enum Status : std::uint8_t { complete, headerFailed, bodyEndedEarly };
  Status status = complete;
  /// Why the read is not complete, as it was logged: the header's failure, or where the data
  /// ended ("The data ends early in element 'face': 3 of 8 instances read").
  std::string cause;
  /// Where the data ended: the element's name as shown, its instances read whole and the
  /// instances its header declares.
  std::string element;
  std::uint64_t instancesRead = 0;
  std::uint32_t instancesDeclared = 0;

  bool operator==(const ReadResult& other) const = default;
  friend bool operator==(const ReadResult& result, Status status) { return result.status == status; }
};

namespace detail {
/// The result of a body that ended early at `end`.
ReadResult endedEarly(const DataEnd& end);
}  // namespace detail

/// Reads the header and then the whole body of the PLY file that `stream` is positioned at,
/// delivering every property instance to `receiver`. A body that ends early keeps what was
/// delivered, delivers nothing past the end, and logs a warning naming the element and the
/// instances read. Exceptions from the receiver propagate. Large ASCII elements are parsed
/// on the `threads`, all joined before the call returns, with the result of one thread; the
/// receiver and the log are only ever called on the calling thread.
template <Receiver R>
ReadResult readFile(Header& header, base::Stream& stream, R& receiver, const ReadThreads& threads = {}) {
  base::log().message(base::logScene, base::logDebug, "Begin parsing the ply file.");
  // Declared before the window, which waits for what it reads before it goes.
  std::optional<base::BackgroundWorker> reader;
  ByteWindow window(stream);
  ReadResult result;
  if (!detail::parseHeader(header, window, stream, result.cause)) {
    base::log().message(base::logScene, base::logDebug, "Header parsing error!");
    result.status = ReadResult::headerFailed;
    return result;
  }
  base::log().message(base::logScene, base::logDebug, "Begin parsing the ply elements.");
  const auto readBody = [&](auto body) {
    if (!body.read(header, receiver)) result = detail::endedEarly(body.end());
  };
  if (header.encoding == Encoding::ascii) {
    readBody(detail::AsciiBody(window, threads));
  } else {
    if (const detail::ReadWorkers workers(threads);
        workers.many() && window.canReadAhead() && workers.enoughData(window)) {
      // The values of a binary body are converted while the next block is read.
      window.readAheadOn(reader.emplace(), workers.blockBytes());
    }
    if ((stream.tag & 0xffffffffu) != (stream.tag >> 32)) {
      readBody(detail::BinaryBody<true>(window));
    } else {
      readBody(detail::BinaryBody<false>(window));
    }
  }
  if (result == ReadResult::complete) {
    base::log().message(base::logScene, base::logDebug, "End parsing the ply elements");
    base::log().message(base::logScene, base::logDebug, "End parsing the ply file.");
  }
  return result;
}

/// readFile with a plain answer: false when the header fails or a binary body ends early;
/// an ASCII body that ends early still counts as read.
template <Receiver R>
bool parseFile(Header& header, base::Stream& stream, R& receiver) {
  const ReadResult result = readFile(header, stream, receiver);
  return result == ReadResult::complete || (result == ReadResult::bodyEndedEarly && header.encoding == Encoding::ascii);
}

}  // namespace ply
