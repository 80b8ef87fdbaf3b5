// What a default import makes of every test file, every file of the corpus and a run of
// random files, held against hashes recorded in tests/data/ply/recorded_imports.txt: a
// change that alters what a default import gives fails here, file by file. When a change
// is meant to, MESHPORT_RECORD_IMPORTS=1 writes the file anew from the build under test.

#include "b_exception.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "scene_import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t randomFiles = 60;

const stdfs::path recordFile = stdfs::path(MESHPORT_TEST_DATA) / "ply" / "recorded_imports.txt";
const stdfs::path corpus = stdfs::path(MESHPORT_CORPUS) / "files";

// FNV-1a: the same value on every platform.
std::string hashOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return fmt::format("{:016x}", hash);
}

// The scene as JSON, or the failure's text with the file's path (which differs from machine
// to machine) as FILE.
std::string outcome(const std::string& path) {
  try {
    const testing_support::ImportedScene imported = testing_support::importFile(path);
    return imported.loaded ? imported.json() : "not imported";
  } catch (const base::exception& error) {
    std::string text = error.what();
    for (std::string written : {path, stdfs::path(path).make_preferred().string()}) {
      for (std::size_t at = text.find(written); at != std::string::npos; at = text.find(written)) {
        text.replace(at, written.size(), "FILE");
      }
    }
    return "failed: " + text;
  }
}

// Each file's label (its folder and name, "corpus/..." for the corpus) and its outcome's hash.
std::map<std::string, std::string> currentHashes() {
  testing_support::LogCapture quiet;
  std::map<std::string, std::string> hashes;
  for (const char* folder : {"valid", "invalid", "regressions"}) {
    for (const auto& entry : stdfs::directory_iterator(stdfs::path(MESHPORT_TEST_DATA) / "ply" / folder)) {
      if (entry.path().extension() != ".ply") continue;
      hashes[std::string(folder) + "/" + entry.path().filename().string()] = hashOf(outcome(entry.path().string()));
    }
  }
  if (stdfs::is_directory(corpus)) {
    for (const auto& entry : stdfs::directory_iterator(corpus)) {
      hashes["corpus/" + entry.path().filename().string()] = hashOf(outcome(entry.path().string()));
    }
  }
  for (std::uint64_t seed = 1; seed <= randomFiles; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const testing_support::TemporaryFile written("random.ply", file.bytes);
    hashes["random/" + testing_support::describe(file)] = hashOf(outcome(written.path()));
  }
  return hashes;
}

std::map<std::string, std::string> recordedHashes() {
  std::map<std::string, std::string> hashes;
  std::ifstream in(recordFile);
  std::string hash, label;
  while (in >> hash >> label) hashes[label] = hash;
  return hashes;
}

TEST(RecordedImports, DefaultImportsGiveWhatWasRecorded) {
  const std::map<std::string, std::string> current = currentHashes();
  const char* record = std::getenv("MESHPORT_RECORD_IMPORTS");
  if (record && std::string(record) == "1") {
    std::ofstream out(recordFile);
    for (const auto& [label, hash] : current) out << hash << ' ' << label << '\n';
    GTEST_SKIP() << "recorded " << current.size() << " imports in " << recordFile;
  }
  const std::map<std::string, std::string> recorded = recordedHashes();
  ASSERT_FALSE(recorded.empty()) << recordFile;
  for (const auto& [label, hash] : current) {
    const auto found = recorded.find(label);
    if (found == recorded.end()) {
      ADD_FAILURE() << label << " has no recorded import (MESHPORT_RECORD_IMPORTS=1 records it)";
    } else {
      EXPECT_EQ(hash, found->second) << label;
    }
  }
  // A recorded file that is gone is a test that no longer runs; the corpus may be absent.
  for (const auto& [label, hash] : recorded) {
    if (!label.starts_with("corpus/") || stdfs::is_directory(corpus)) {
      EXPECT_TRUE(current.contains(label)) << label << " was recorded but is not there";
    }
  }
}

}  // namespace
