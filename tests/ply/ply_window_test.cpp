// The reader's window against the bytes themselves: random mixes of its calls, with bytes read
// ahead into its second buffer at random moments, must always show the data at the window's
// position, from a file, a pipe and a buffered pipe, and give the stream back at that position.

#include "ply_window.h"
#include "test_random.h"
#include "test_streams.h"

#include "b_exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace {

using testing_support::Random;
using testing_support::Source;

std::string randomBytes(std::size_t size, Random& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random.below(256));
  return bytes;
}

// Whether `span` shows the data from `at` on.
bool shows(std::span<const std::uint8_t> span, const std::string& data, std::size_t at) {
  return span.size() <= data.size() - at && std::memcmp(span.data(), data.data() + at, span.size()) == 0;
}

// One random call on `window`, whose position in `data` is `at`; false when the window showed
// other bytes than the data's.
bool randomCall(ply::ByteWindow& window, const std::string& data, std::size_t& at, Random& random) {
  const std::size_t left = data.size() - at;
  switch (random.below(6)) {
    case 0: {  // the whole blocks that lines read on threads take, a long tail behind them at times
      const std::span<const std::uint8_t> block = window.ahead(1 + random.below(200'000));
      if (!shows(block, data, at)) return false;
      const std::size_t used = random.below(2) ? block.size() : random.below(block.size() + 1);
      window.advance(used);
      at += used;
      return true;
    }
    case 1:
      window.readNext(1 + random.below(150'000));
      return true;
    case 2: {
      const std::size_t count = 1 + random.below(window.capacity());
      const std::uint8_t* bytes = window.require(count);
      if (count > left) return bytes == nullptr;
      if (!bytes || std::memcmp(bytes, data.data() + at, count) != 0) return false;
      window.advance(count);
      at += count;
      return true;
    }
    case 3: {
      const int byte = window.get();
      if (left == 0) return byte == -1;
      if (byte != static_cast<unsigned char>(data[at])) return false;
      if (random.below(2)) {
        window.unget();
      } else {
        ++at;
      }
      return true;
    }
    case 4: {
      const std::size_t count = random.below(100'000);
      const bool passed = window.skip(count);
      at = std::min(at + count, data.size());
      return passed == (count <= left);
    }
    default:
      return window.position() == at;
  }
}

TEST(ByteWindow, BytesReadAheadShowTheDataInPlaceThroughAnyMixOfCalls) {
  Random random(51);
  for (const Source source : {Source::file, Source::pipe, Source::bufferedPipe}) {
    for (int round = 0; round < 40; ++round) {
      const std::string data = randomBytes(random.below(600'000), random);
      base::Stream stream = testing_support::sourceStream(data, source);
      std::size_t at = 0;
      {
        ply::ByteWindow window(stream);
        for (int call = 0; call < 200; ++call) {
          ASSERT_TRUE(randomCall(window, data, at, random))
              << testing_support::sourceName(source) << ", round " << round << ", call " << call << ", at " << at;
          ASSERT_EQ(window.position(), at);
        }
        if (source == Source::file) {
          ASSERT_TRUE(window.giveBack());
          EXPECT_EQ(stream.getPosition(), static_cast<std::int64_t>(at)) << "round " << round;
        }
      }
    }
  }
}

// A source that fails once it has served `good` bytes.
class FailingWorker final : public testing_support::FileLikeWorker {
 public:
  FailingWorker(std::string data, std::size_t good) : FileLikeWorker(std::move(data)), m_good(good) {}
  std::uint32_t read(void* buffer, std::uint32_t count) override {
    if (static_cast<std::size_t>(getPosition()) >= m_good) base::raise<base::exception>("test", "the disk failed");
    return FileLikeWorker::read(buffer,
                                std::min<std::uint32_t>(count, static_cast<std::uint32_t>(m_good - getPosition())));
  }

 private:
  std::size_t m_good;
};

// A read ahead that fails says so where the window needs the bytes, not earlier: what came
// before stays readable.
TEST(ByteWindow, AFailedReadAheadThrowsWhereTheBytesAreNeeded) {
  Random random(52);
  const std::string data = randomBytes(100'000, random);
  base::Stream stream = base::Stream::adopt(new FailingWorker(data, 70'000));
  ply::ByteWindow window(stream);
  const std::span<const std::uint8_t> first = window.ahead(60'000);
  ASSERT_TRUE(shows(first, data, 0));
  window.readNext(40'000);  // reads to 70,000, then fails
  window.advance(first.size());
  const std::uint8_t* next = nullptr;
  EXPECT_THROW(next = window.require(40'000), base::exception);
  EXPECT_EQ(next, nullptr);
}

}  // namespace
