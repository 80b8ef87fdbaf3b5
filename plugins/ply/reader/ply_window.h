#pragma once

#include "b_alloc.h"
#include "b_stream.h"
#include "b_threads.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>

namespace ply {

/// The reader's own window over a stream: a 256 KiB buffer refilled from the stream, or,
/// for a stream whose data lies in memory, the stream's memory itself. Text is read byte by
/// byte with one byte of pushback; binary values are read straight out of the window.
/// When the window goes, the stream is put back at the first byte that was not consumed
/// (when it can position); a stream that cannot go back that far is logged (debug level),
/// never thrown.
class ByteWindow {
  struct FreeBytes {
    void operator()(std::uint8_t* bytes) const noexcept { base::StdAllocPolicy::deallocateBytes(bytes); }
  };

 public:
  static constexpr std::uint32_t defaultCapacity = 0x40000;

  /// A capacity of 1 reads the stream byte by byte, never further than a peek.
  explicit ByteWindow(base::Stream& stream, std::uint32_t capacity = defaultCapacity);
  ~ByteWindow();
  ByteWindow(const ByteWindow&) = delete;
  ByteWindow& operator=(const ByteWindow&) = delete;

  /// The next byte without consuming it; -1 at the end of the data.
  int peek() {
    if (m_cursor == m_end && !refill(1)) return -1;
    return *m_cursor;
  }
  /// The next byte, consumed; -1 at the end of the data.
  int get() {
    if (m_cursor == m_end && !refill(1)) return -1;
    return *m_cursor++;
  }
  /// Gives back the byte that the last get() consumed.
  void unget() { --m_cursor; }

  /// `count` contiguous bytes at the cursor, not consumed; null when the data ends first
  /// (then a stream that reports short reads throws instead).
  const std::uint8_t* require(std::size_t count) {
    if (static_cast<std::size_t>(m_end - m_cursor) >= count) return m_cursor;
    return refill(count) ? m_cursor : failShort(count);
  }
  /// The bytes at the cursor, not consumed. When fewer than half of `count` are there and
  /// the data goes on, more are read, up to `count`: a large block for work that wants much
  /// at once, refilled only when it runs low, so that calls between small steps cost nothing.
  std::span<const std::uint8_t> ahead(std::size_t count);
  /// Whether bytes may be read ahead of need: not for data in memory, nor from a stream
  /// without a size, which may not end where its data does (a pipe whose writer stays open).
  bool canReadAhead() const;
  /// Reads up to `count` bytes that follow the window's data into a second buffer, which the
  /// next refill takes before it reads again. The window's bytes stay where they are, so that
  /// other threads may go on reading them meanwhile; what the read throws is thrown by that
  /// refill, where a read without this one would have thrown it. Does nothing when bytes
  /// may not be read ahead, at the end of the data, or while bytes read this way are waiting.
  void readNext(std::size_t count);
  /// From now on keeps a read of the next `chunk` bytes going on `reader` while the window's
  /// bytes are used: each refill takes what it read and starts the next. Whatever else
  /// touches the stream waits for it first. Does nothing when bytes may not be read ahead.
  /// `reader` must outlive the window.
  void readAheadOn(base::BackgroundWorker& reader, std::size_t chunk);
  /// Consumes `count` bytes that require() made available.
  void advance(std::size_t count) { m_cursor += count; }
  /// Consumes `count` bytes; false when the data ends first (what there was is consumed).
  bool skip(std::uint64_t count);

  /// Bytes at the cursor that need no refill.
  const std::uint8_t* cursor() const { return m_cursor; }
  const std::uint8_t* end() const { return m_end; }
  /// Largest request that require() can always serve.
  std::size_t capacity() const { return m_capacity; }

  /// Bytes consumed since the window was made.
  std::uint64_t position() const { return m_consumedBefore + static_cast<std::uint64_t>(m_cursor - m_begin); }
  /// Bytes left in the data when the stream knows its size.
  std::optional<std::uint64_t> remaining() const;

  /// Bytes taken from the stream but not consumed.
  std::uint64_t readAhead() const {
    if (m_inMemory) return 0;
    settle();
    return static_cast<std::uint64_t>(m_end - m_cursor) + (m_next.waiting ? m_next.filled : 0);
  }
  /// Puts the stream at the first byte not consumed; false when it cannot go back that far.
  /// Runs once: the window is of no further use after it.
  bool giveBack() noexcept;

 private:
  /// Bytes that readNext read, and where its read ended or failed.
  struct Next {
    std::unique_ptr<std::uint8_t[], FreeBytes> buffer;
    std::size_t size = 0;    ///< the buffer's bytes, room before the data included
    std::size_t filled = 0;  ///< bytes read, after the room
    bool waiting = false;
    bool ended = false;
    std::exception_ptr failure;
  };
  /// Room before the bytes read ahead for the window's unconsumed bytes, which usually are
  /// the start of a line: then the buffers swap, and nothing but those bytes is copied.
  static constexpr std::size_t nextRoom = std::size_t{1} << 16;

  bool refill(std::size_t count);
  /// refill without the read ahead on a background worker.
  bool refillHere(std::size_t count);
  /// Makes room for `count` bytes to be read ahead, which are then waiting.
  void prepareNext(std::size_t count);
  /// Reads up to `count` bytes ahead; a failure is kept for takeNext.
  void fillNext(std::size_t count);
  /// Makes the bytes that readNext read the window's data, after its unconsumed bytes.
  void takeNext();
  /// Waits for the read ahead on the background worker, if one is going.
  void settle() const {
    if (!m_inFlight) return;
    m_reader->wait();
    m_inFlight = false;
  }
  /// Makes the buffer `size` bytes long, keeping its bytes; new bytes are left unfilled, as
  /// every byte is written by a read before it is looked at.
  void resizeBuffer(std::size_t size);
  const std::uint8_t* failShort(std::size_t count);

  base::Stream& m_stream;
  std::unique_ptr<std::uint8_t[], FreeBytes> m_buffer;
  std::size_t m_bufferSize = 0;
  const std::uint8_t* m_begin = nullptr;
  const std::uint8_t* m_cursor = nullptr;
  const std::uint8_t* m_end = nullptr;
  std::uint64_t m_consumedBefore = 0;  ///< bytes consumed before m_begin
  std::int64_t m_origin = 0;           ///< stream position when the window was made
  std::size_t m_capacity;
  bool m_inMemory;
  bool m_throwOnShortRead;
  bool m_givenBack = false;
  bool m_ended = false;  ///< a read from the stream gave nothing: the data ends there
  Next m_next;
  base::BackgroundWorker* m_reader = nullptr;  ///< where bytes are read ahead, if anywhere
  std::size_t m_chunk = 0;                     ///< how many at a time
  mutable bool m_inFlight = false;             ///< the reader is reading them now
};

}  // namespace ply
