#include "b_fs_memory.h"
#include "b_exception.h"
#include "b_fs.h"
#include "gzip_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string readAll(base::Stream stream) {
  std::string out, buffer(4096, '\0');
  while (const std::uint32_t got = stream.read(buffer.data(), 4096)) out.append(buffer, 0, got);
  return out;
}

// Bytes in memory open by name through the master while served, gzip data decompressed
// under a .gz name only; two files of one name stay apart; afterwards the name is gone.
TEST(MemoryFile, ServesItsBytesByNameWhileItLives) {
  base::fs::MasterFS& master = base::fs::master();
  const std::string data = "ply\nformat ascii 1.0\n", packed = testing_support::gzipped(data);
  std::optional<base::fs::MemoryFile> plain(std::in_place, "scans/scan.ply", data.data(), data.size());
  const base::fs::MemoryFile again("scan.ply", "other", 5), gz("scan.ply.gz", packed.data(), packed.size()),
      raw("scan.bin", packed.data(), packed.size()), empty("empty.ply", nullptr, 0);
  EXPECT_TRUE(plain->path().ends_with("/scan.ply") && plain->path() != again.path());
  EXPECT_EQ(readAll(master.open(plain->path(), base::fs::openForReading)), data);
  EXPECT_EQ(readAll(master.open(again.path(), base::fs::openForReading)), "other");
  EXPECT_EQ(readAll(master.open(gz.path(), base::fs::openForReading)), data);
  EXPECT_EQ(readAll(master.open(raw.path(), base::fs::openForReading)), packed);
  EXPECT_EQ(readAll(master.open(empty.path(), base::fs::openForReading)), "");
  EXPECT_THROW(master.open(plain->path(), base::fs::openWrite), base::exception);
  const base::string path = plain->path();
  plain.reset();
  EXPECT_THROW(master.open(path, base::fs::openForReading), base::fs::file_not_found);
}

}  // namespace
