#include "b_exception.h"
#include "b_stream.h"
#include "b_threads.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace base {
namespace {

constexpr Bytef gzipFirstByte = 0x1f;

// Decompresses gzip or zlib data while it is read. The size of the result is unknown until
// the end, so the stream offers neither a size nor positions; data that ends early or does
// not decode throws, naming the stream.
class StreamZlibWorker final : public StreamWorker {
 public:
  StreamZlibWorker(const Stream& source, std::string_view name)
      : StreamWorker(capRead | capSource, name.empty() ? std::string_view(source.name()) : name), m_source(source) {
    m_source.flags = 0;
    // 15 window bits plus 32: the header says whether the data is gzip or zlib.
    if (const int result = inflateInit2(&m_inflate, 15 + 32); result != Z_OK) fail(result, "cannot start decoding");
    m_ready = true;
  }
  ~StreamZlibWorker() override {
    if (m_ready) inflateEnd(&m_inflate);
  }

  std::uint32_t read(void* buffer, std::uint32_t count) override {
    m_inflate.next_out = static_cast<Bytef*>(buffer);
    m_inflate.avail_out = count;
    while (m_inflate.avail_out > 0 && !m_finished) inflateSome();
    return count - m_inflate.avail_out;
  }
  bool isEOF() override { return m_finished; }
  Stream getSource() override { return m_source; }
  void close() override {
    m_source.reset();
    StreamWorker::close();
  }

 private:
  void inflateSome() {
    if (m_inflate.avail_in == 0 && !refill()) {
      if (m_inflate.total_in == 0 && m_inflate.total_out == 0) {
        m_finished = true;  // an empty file decodes to nothing
        return;
      }
      fail(Z_BUF_ERROR, "the compressed data ends early");
    }
    const int result = inflate(&m_inflate, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      // Concatenated gzip members read as one stream, as gzip itself reads them; bytes after
      // the last member that start no other (padding) are ignored, as gzip ignores them.
      if ((m_inflate.avail_in == 0 && !refill()) || m_inflate.next_in[0] != gzipFirstByte) {
        m_finished = true;
        return;
      }
      inflateReset(&m_inflate);
      return;
    }
    if (result == Z_NEED_DICT) fail(Z_DATA_ERROR, "the compressed data needs a preset dictionary");
    if (result != Z_OK && result != Z_BUF_ERROR) fail(result, "the compressed data is corrupt");
  }

  bool refill() {
    const std::uint32_t got = m_source.read(m_input.data(), static_cast<std::uint32_t>(m_input.size()));
    m_inflate.next_in = m_input.data();
    m_inflate.avail_in = got;
    return got > 0;
  }

  [[noreturn]] void fail(int code, std::string_view what) {
    raise<zlib_exception>("base::StreamZlibWorker::read",
                          fmt::format("{}: {} (after {} bytes)", name(), what, m_inflate.total_out), code);
  }

  Stream m_source;
  z_stream m_inflate{};
  bool m_ready = false;
  bool m_finished = false;
  std::array<Bytef, 64 * 1024> m_input{};
};

}  // namespace

Stream inflateStream(const Stream& source, std::string_view name) {
  Stream stream = Stream::adopt(new StreamZlibWorker(source, name));
  stream.tag = source.tag;
  return stream;
}

namespace {

// Below this many bytes a part of deflateBytes' data is not worth a thread.
constexpr std::size_t smallestDeflatePart = std::size_t{1} << 16;

// `data` deflated as raw deflate data (no header, no checksum) with zlib's `windowBits`,
// ended by `flush`: Z_FINISH for the last data of a stream, Z_SYNC_FLUSH for data that more
// follows, which then ends on a byte boundary.
std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> data, int level, DeflateSearch search,
                                       int windowBits, int flush) {
  z_stream deflating{};
  const int strategy = search == DeflateSearch::runs ? Z_RLE : Z_DEFAULT_STRATEGY;
  // Memory level 8: zlib's default, as compress2 takes it.
  if (const int result = deflateInit2(&deflating, level, Z_DEFLATED, windowBits, 8, strategy); result != Z_OK) {
    raise<zlib_exception>("base::deflateBytes", "cannot start compressing", result);
  }
  // The bound, and room for the few bytes of a sync flush.
  std::vector<std::uint8_t> packed(deflateBound(&deflating, static_cast<uLong>(data.size())) + 16);
  // zlib reads through a non-const pointer but never writes there.
  deflating.next_in = const_cast<Bytef*>(data.data());
  deflating.avail_in = static_cast<uInt>(data.size());
  deflating.next_out = packed.data();
  deflating.avail_out = static_cast<uInt>(packed.size());
  const int result = deflate(&deflating, flush);
  packed.resize(deflating.total_out);
  const bool done = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK && deflating.avail_in == 0;
  deflateEnd(&deflating);
  // With room for the bound, one call finishes.
  if (!done) raise<zlib_exception>("base::deflateBytes", "cannot compress", result);
  return packed;
}

// The two bytes that start zlib data of a 32 KB window: the method and window, then the
// level as a hint (0 fastest to 3 smallest) and the check bits that make the pair a multiple
// of 31.
std::vector<std::uint8_t> zlibHeader(int level) {
  const unsigned hint = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  unsigned header = 0x7800 | hint << 6;
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

}  // namespace

std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> data, int level, DeflateSearch search,
                                       unsigned threads) {
  const std::size_t parts = std::clamp<std::size_t>(data.size() / smallestDeflatePart, 1, std::max(threads, 1u));
  // 15 window bits: zlib's default, with its header and checksum.
  if (parts == 1) return deflatePiece(data, level, search, 15, Z_FINISH);
  // Raw deflate data of each part, one after the other, is the deflate data of the whole: every
  // part but the last ends on a byte boundary without ending the data. The checksum is the
  // parts' checksums combined.
  std::vector<std::vector<std::uint8_t>> packed(parts);
  std::vector<uLong> sums(parts);
  const auto begin = [&](std::size_t part) { return data.size() * part / parts; };
  runInParts(parts, [&](std::size_t part) {
    const std::span<const std::uint8_t> piece = data.subspan(begin(part), begin(part + 1) - begin(part));
    packed[part] = deflatePiece(piece, level, search, -15, part + 1 == parts ? Z_FINISH : Z_SYNC_FLUSH);
    sums[part] = adler32(adler32(0, nullptr, 0), piece.data(), static_cast<uInt>(piece.size()));
  });
  std::vector<std::uint8_t> whole = zlibHeader(level);
  uLong sum = sums[0];
  for (std::size_t part = 0; part < parts; ++part) {
    whole.insert(whole.end(), packed[part].begin(), packed[part].end());
    if (part > 0) sum = adler32_combine(sum, sums[part], static_cast<z_off_t>(begin(part + 1) - begin(part)));
  }
  for (int shift = 24; shift >= 0; shift -= 8) whole.push_back(static_cast<std::uint8_t>(sum >> shift));
  return whole;
}

}  // namespace base
