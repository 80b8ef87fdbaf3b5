/*
 * Tests gzip reading and writing: inflateStream over gzip bytes held in memory, deflateBytes round
 * trips read back through it, errors for cut and damaged data, and the master file system's gzip
 * plugin. Test data is built by text, packed by gzipped or deflateBytes, wrapped by inflated into
 * a stream named "data.gz", and drained by readAll for comparison. The GzipFiles fixture writes
 * real files under the temporary folder and removes them after each test.
 */
#include "b_exception.h"
#include "b_fs.h"
#include "gzip_data.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using stream_tests::thrown;
using testing_support::gzipped;

std::string text(std::size_t size) {
  std::string data;
  // Lines with varying numbers are appended until the size is reached, then the last line is cut,
  // so the result is exactly `size` bytes.
  for (std::size_t k = 0; data.size() < size; ++k) data += "line " + std::to_string(k * 7919 % 100003) + "\n";
  data.resize(size);
  return data;
}

// Everything the stream gives, read in pieces of `piece` bytes.
std::string readAll(base::Stream stream, std::uint32_t piece = 4096) {
  // The loop ends on the first read that returns 0; a short read that is not 0 is appended and
  // reading goes on.
  std::string out, buffer(piece, '\0');
  while (const std::uint32_t got = stream.read(buffer.data(), piece)) out.append(buffer, 0, got);
  return out;
}

base::Stream inflated(const std::string& compressed) {
  return base::inflateStream(base::memStream(compressed.data(), std::int64_t(compressed.size())), "data.gz");
}

TEST(InflateStream, GivesTheDataOfOneOrMoreMembersInPiecesOfAnySize) {
  const std::string data = text(300000);
  // One byte makes every read end inside the inflater's output; 1u << 20 asks for more than the
  // 300000 bytes there are in one call.
  for (const std::uint32_t piece : {1u, 7u, 65536u, 1u << 20}) {
    EXPECT_EQ(readAll(inflated(gzipped(data)), piece), data) << piece;
  }
  // Members one after the other read as one stream; zero padding after them is ignored.
  EXPECT_EQ(readAll(inflated(gzipped("first ") + gzipped("second") + std::string(512, '\0'))), "first second");
  EXPECT_EQ(readAll(inflated(gzipped(""))), "");
  // An empty input is an empty stream, not an error, unlike the cut non-empty prefixes below,
  // which throw.
  EXPECT_EQ(readAll(inflated("")), "");
  base::Stream stream = inflated(gzipped("abc"));
  // Neither size nor position is offered, so the end is found only by reading, after which isEOF
  // holds.
  EXPECT_FALSE(stream.has(base::capSize) || stream.has(base::capPosition));
  EXPECT_EQ(readAll(stream), "abc");
  EXPECT_TRUE(stream.isEOF());
}

TEST(DeflateBytes, EitherSearchOnAnyThreadsInflatesBackToTheData) {
  // Runs, text and bytes that do not repeat; empty data too. Parts on threads cut the data
  // inside runs and text.
  std::string data = text(100000) + std::string(70000, '\0');
  // 220000 bytes in all: 100000 of text, 70000 zeros and 50000 bytes taken from the top byte of k
  // times a constant.
  for (std::uint32_t k = 0; k < 50000; ++k) data += static_cast<char>(k * 2654435761u >> 24);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, data.size()}) {
    const std::string part = data.substr(0, size);
    for (const base::DeflateSearch search : {base::DeflateSearch::anywhere, base::DeflateSearch::runs}) {
      // 3 sizes × 2 searches × 3 thread counts make 18 round trips, each inflated and compared
      // with its input.
      for (const unsigned threads : {1u, 2u, 3u}) {
        const std::vector<std::uint8_t> packed =
            base::deflateBytes({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, 1, search, threads);
        EXPECT_EQ(readAll(inflated(std::string(packed.begin(), packed.end()))), part) << size << ", " << threads;
      }
    }
  }
}

TEST(InflateStream, DataThatEndsEarlyOrIsDamagedThrowsNamingTheStream) {
  const std::string whole = gzipped(text(100000));
  // The step is about a 37th of the whole: with a 3700-byte whole it is 101, giving lengths 1,
  // 102, …, 3637, 37 prefixes in all, each short of the whole.
  for (std::size_t length = 1; length < whole.size(); length += whole.size() / 37 + 1) {
    const auto error = thrown<base::zlib_exception>([&] { readAll(inflated(whole.substr(0, length))); });
    ASSERT_TRUE(error) << length;
    // rfind at 0 checks that the message begins with the name passed in inflated.
    EXPECT_EQ(std::string(error->what()).rfind("data.gz: ", 0), 0u) << error->what();
  }
  std::string damaged = whole;
  // Inverting bytes 20 to 59 keeps the length whole, so inflating fails on bad data rather than on
  // an early end.
  for (std::size_t k = 20; k < 60; ++k) damaged[k] = static_cast<char>(~damaged[k]);
  const auto error = thrown<base::zlib_exception>([&] { readAll(inflated(damaged)); });
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error->what()).find("corrupt"), std::string::npos) << error->what();
  EXPECT_EQ(error->zlibCode(), -3);  // Z_DATA_ERROR
}

class GzipFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : written) std::remove(path.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(base::fs::tmpPath()) + name;
    // The temporary path is joined to the name as is; PathFunctions in the system tests checks
    // that it ends with a separator.
    std::ofstream(path, std::ios::binary) << bytes;
    written.push_back(path);
    return path;
  }
  std::vector<std::string> written;
};

TEST_F(GzipFiles, TheProcessMasterOpensGzipFilesAsTheirDataAndOtherFilesAsTheyAre) {
  base::fs::MasterFS& master = base::fs::master();
  ASSERT_TRUE(master.findFS("gzip"));
  EXPECT_EQ(master.findFS("gzip")->getDesc()->extensions, "gz");
  EXPECT_EQ(master.findFS("gzip")->capabilities(), 0u);

  const std::string data = text(5000);
  // A .gz name holding gzip data opens as its inflated data.
  EXPECT_EQ(readAll(master.open(write("meshport_gzip_test.ply.gz", gzipped(data)), base::fs::openForReading)), data);
  // A file named .gz that holds no gzip data is read as it is.
  EXPECT_EQ(readAll(master.open(write("meshport_plain_test.ply.gz", data), base::fs::openForReading)), data);
  // A plain file is the system's, a missing one is not found.
  EXPECT_EQ(readAll(master.open(write("meshport_gzip_test.gzip", data), base::fs::openForReading)), data);
  EXPECT_TRUE(thrown<base::fs::file_not_found>(
      [&] { master.open(std::string(base::fs::tmpPath()) + "meshport_none.ply.gz", base::fs::openForReading); }));
}

}  // namespace
