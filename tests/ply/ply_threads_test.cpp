// The reader on several threads gives what it gives on one: the same scene bit for bit, the
// same messages in the same order and the same end, for every thread count and encoding,
// from memory, a file or a compressed stream, wherever an ASCII file stops holding one
// instance per line. Blocks are made tiny here, so that small files cross many of them.

#include "b_fs.h"
#include "b_json.h"
#include "gzip_data.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "ply_mesh_builder.h"
#include "scene_import.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;

enum class Source { memory, file, compressed };

struct Outcome {
  ply::ReadResult read;
  std::string scene;  ///< the committed objects as JSON, or why the commit failed
  std::vector<std::string> messages;

  bool operator==(const Outcome&) const = default;
};

base::Stream open(const std::string& bytes, Source source, const testing_support::TemporaryFile& file) {
  switch (source) {
    case Source::memory:
      return base::memStream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    case Source::file:
      return base::fs::master().open(file.path(), base::fs::openForReading);
    case Source::compressed:
      break;
  }
  const std::string packed = testing_support::gzipped(bytes);
  return base::inflateStream(base::memStream(packed.data(), static_cast<std::int64_t>(packed.size())));
}

Outcome build(const std::string& bytes, Source source, unsigned threads) {
  const testing_support::TemporaryFile file("threads.ply", bytes);
  LogCapture log(base::logInfo);
  Outcome outcome;
  ply::MeshBuilder builder(
      {.keepCustomProperties = true, .threads = {.count = threads, .smallestData = 100, .shareBytes = 100}});
  base::Stream stream = open(bytes, source, file);
  outcome.read = builder.read(stream);
  const testing_support::ImportedScene imported;
  try {
    builder.commit(*imported.scene);
    outcome.scene = imported.json();
  } catch (const base::exception& error) {
    outcome.scene = error.what();
  }
  outcome.messages = log.texts();
  return outcome;
}

void expectSameForEveryThreadCount(const std::string& name, const std::string& bytes,
                                   std::initializer_list<Source> sources) {
  SCOPED_TRACE(name);
  for (const Source source : sources) {
    const Outcome one = build(bytes, source, 1);
    for (const unsigned threads : {2u, 3u, 8u}) {
      const Outcome many = build(bytes, source, threads);
      EXPECT_EQ(many.read, one.read) << threads << " threads, source " << static_cast<int>(source);
      EXPECT_EQ(many.scene, one.scene) << threads << " threads, source " << static_cast<int>(source);
      EXPECT_EQ(many.messages, one.messages) << threads << " threads, source " << static_cast<int>(source);
    }
  }
}

// Random files, valid and faulty, of `encoding` or of every encoding.
std::vector<testing_support::GeneratedFile> randomFiles(std::size_t count,
                                                        std::optional<ply::Encoding> encoding = std::nullopt) {
  std::vector<testing_support::GeneratedFile> files;
  LogCapture quiet;
  for (std::uint64_t seed = 1; files.size() < count; ++seed) {
    for (auto make : {testing_support::randomValidFile, testing_support::randomInvalidFile}) {
      testing_support::GeneratedFile file = make(seed);
      if (!encoding || file.encoding == *encoding) files.push_back(std::move(file));
    }
  }
  return files;
}

TEST(ReadThreads, RandomFilesReadAlikeOnEveryThreadCount) {
  for (const testing_support::GeneratedFile& file : randomFiles(60)) {
    expectSameForEveryThreadCount(testing_support::describe(file), file.bytes,
                                  {Source::memory, Source::file, Source::compressed});
  }
}

// ASCII as tools and hands write it imports as the binary file of the same values, on one
// thread and on several.
TEST(ReadThreads, AsciiAsPeopleWriteItImportsAsTheBinaryFile) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const Outcome binary =
        build(testing_support::writeModel(file.model, ply::Encoding::binaryLittleEndian), Source::memory, 1);
    const std::string styled = testing_support::styledAscii(file.model, seed);
    for (const unsigned threads : {1u, 3u}) {
      EXPECT_EQ(build(styled, Source::memory, threads).scene, binary.scene)
          << testing_support::describe(file) << ", " << threads << " threads";
    }
  }
}

// The body's lines, each with its line end.
std::vector<std::string> bodyLines(const std::string& bytes, std::string& header) {
  const std::size_t body = bytes.find("end_header\n") + 11;
  header = bytes.substr(0, body);
  std::vector<std::string> lines;
  for (std::size_t at = body; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

TEST(ReadThreads, FilesThatBreakOneInstanceALineReadAsOnOneThread) {
  // Each way of breaking line k: two instances on one line, one over two lines, a comment,
  // a word that is no number, blank lines, a list longer than its line, a cut last line, and
  // two instances on one line with a line that does not parse later on (whose instance then
  // keeps what the sequential reader left in it, not what a thread put there).
  using Lines = std::vector<std::string>;
  const std::vector<std::pair<std::string, void (*)(Lines&, std::size_t)>> breaks = {
      {"joined", [](Lines& lines, std::size_t k) { lines[k].back() = ' '; }},
      {"split",
       [](Lines& lines, std::size_t k) {
         const std::size_t blank = lines[k].find(' ');
         if (blank != std::string::npos) lines[k][blank] = '\n';
       }},
      {"comment", [](Lines& lines, std::size_t k) { lines[k] = "comment here\n" + lines[k]; }},
      {"word", [](Lines& lines, std::size_t k) { lines[k] = "abc " + lines[k]; }},
      {"blank", [](Lines& lines, std::size_t k) { lines[k] = "\n \r\n" + lines[k]; }},
      {"long list", [](Lines& lines, std::size_t k) { lines[k] = "200 " + lines[k]; }},
      {"cut", [](Lines& lines, std::size_t k) { lines[k].resize(lines[k].size() / 2); }},
      {"joined, then no number",
       [](Lines& lines, std::size_t k) {
         lines[k].back() = ' ';
         if (k + 2 < lines.size()) lines[k + 2] = "1 #\n";
       }},
  };
  int files = 0;
  for (const testing_support::GeneratedFile& file : randomFiles(20, ply::Encoding::ascii)) {
    if (!file.broken.empty() || ++files > 5) continue;
    std::string header;
    const std::vector<std::string> lines = bodyLines(file.bytes, header);
    if (lines.size() < 3) continue;
    for (const std::size_t k : {std::size_t{0}, lines.size() / 2, lines.size() - 1}) {
      for (const auto& [name, change] : breaks) {
        Lines broken = lines;
        change(broken, k);
        std::string bytes = header;
        for (const std::string& line : broken) bytes += line;
        expectSameForEveryThreadCount(testing_support::describe(file) + ", " + name + " at line " + std::to_string(k),
                                      bytes, {Source::memory, Source::compressed});
      }
    }
  }
}

// A pipe whose writer stays open after the data: a read past the data would wait for ever.
// It hands out a few bytes a read, as a pipe does while its writer is busy.
class OpenPipe final : public testing_support::FileLikeWorker {
 public:
  explicit OpenPipe(std::string data) : FileLikeWorker(std::move(data), base::capRead) {}
  std::uint32_t read(void* buffer, std::uint32_t count) override {
    const std::uint32_t got = FileLikeWorker::read(buffer, std::min<std::uint32_t>(count, 64));
    if (got == 0) readPastTheData = true;
    return got;
  }
  bool readPastTheData = false;
};

// Threads read ahead of need only from a stream whose size shows where its data ends.
TEST(ReadThreads, NothingIsReadAheadOfAPipeThatMayStayOpen) {
  for (const testing_support::GeneratedFile& file : randomFiles(40)) {
    if (!file.broken.empty() || file.encoding == ply::Encoding::ascii) continue;
    for (const unsigned threads : {1u, 2u, 3u}) {
      auto* pipe = new OpenPipe(file.bytes);
      base::Stream stream = base::Stream::adopt(pipe);
      LogCapture quiet;
      ply::MeshBuilder builder({.threads = {.count = threads, .smallestData = 100, .shareBytes = 100}});
      EXPECT_EQ(builder.read(stream), ply::ReadResult::complete) << testing_support::describe(file);
      EXPECT_FALSE(pipe->readPastTheData) << testing_support::describe(file) << ", " << threads << " threads";
    }
  }
}

}  // namespace
