/*
 * Tests the system file-system plugin and the master that passes calls to it: listings, existence,
 * open modes and sharing, stream positions and sizes, hashing, error details, changes to files and
 * folders, symbolic links, whole-file replacement and the path helpers. Each test gets a SystemFS
 * fixture whose constructor makes a fresh folder holding a, b and c/d.txt and looks up the
 * "system" plugin, and whose destructor removes the folder. Tests reach the files through that
 * plugin or through base::fs::master(), and check the results with std::filesystem and plain
 * streams.
 */
#include "b_fs.h"
#include "fresh_folder.h"
#include "log_capture.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

namespace stdfs = std::filesystem;
using stream_tests::thrown;

// A one-character string of the platform's separator, compared with the end of directory() and
// tmpPath().
const std::string separator(1, static_cast<char>(stdfs::path::preferred_separator));

// Symbolic links need a privilege on Windows (and Wine has none): tests of them are skipped
// where one cannot be made.
bool makeLink(const stdfs::path& target, const stdfs::path& link, bool folder) {
  // The error_code overloads report failure instead of throwing, so a system without link rights
  // gives false.
  std::error_code error;
  folder ? stdfs::create_directory_symlink(target, link, error) : stdfs::create_symlink(target, link, error);
  return !error;
}

// A fresh folder for each test, holding the files a and b and the folder c with c/d.txt.
// A writer of `text`, for base::fs::writeReplacing.
std::function<void(base::Stream&)> writeText(const std::string& text) {
  // The text is captured by value because writeReplacing calls the writer after writeText has
  // returned.
  return [text](base::Stream& out) { out.write(text.data(), static_cast<std::uint32_t>(text.size())); };
}

class SystemFS : public ::testing::Test {
 protected:
  SystemFS() {
    root = testing_support::makeFreshFolder();
    stdfs::create_directories(root / "c");
    write("a", "alpha");
    write("b", "beta");
    write("c/d.txt", "delta");
    system = base::fs::master().findFS("system");
  }
  ~SystemFS() override { stdfs::remove_all(root); }

  void write(const std::string& name, const std::string& text) const { std::ofstream(root / name) << text; }
  std::string read(const std::string& name) const {
    std::ifstream file(root / name);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::string path(const std::string& name) const { return (root / name).string(); }

  // Walks the listing to its end, then sorts, so comparisons do not depend on the order in which
  // the system returns entries.
  static std::vector<std::string> names(base::ref<base::fs::IEnum> listing) {
    std::vector<std::string> result;
    for (; !listing->atEnd(); listing->next()) result.emplace_back(listing->name());
    std::sort(result.begin(), result.end());
    return result;
  }

  stdfs::path root;
  base::ref<base::fs::IPlugin> system;
};

TEST_F(SystemFS, FileListingsShowFilesOnlyAndFolderListingsFoldersOnly) {
  EXPECT_EQ(names(system->findFiles(path("*"))), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(system->findFolders(path("*"))), (std::vector<std::string>{"c"}));
  // "*.*" still matches a and b, though neither name holds a dot.
  EXPECT_EQ(names(system->findFiles(path("*.*"))), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(system->findFiles(path("c/*.txt"))), (std::vector<std::string>{"d.txt"}));

  const auto listing = system->findFiles(path("c/*.txt"));
  // directory() is the searched folder with a trailing separator; size 5 is the length of "delta".
  EXPECT_EQ(std::string(listing->directory()), path("c") + separator);
  EXPECT_EQ(listing->size(), 5);
  EXPECT_EQ(listing->attributes() & base::fs::entryDirectory, 0u);
  EXPECT_GT(listing->modifiedTime(), 0);
}

TEST_F(SystemFS, APatternMatchingNothingIsAtItsEndAndAMissingFolderFails) {
  const auto none = system->findFiles(path("*.ply"));
  EXPECT_TRUE(none->atEnd());
  // next() past the end throws rather than staying at the end.
  EXPECT_TRUE(thrown<base::exception>([&] { none->next(); }));
  // The plugin itself throws for a missing folder; only the master below turns that into an empty
  // listing.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->findFiles(path("missing/*")); }));
  // The master passes over a file system whose listing fails.
  EXPECT_TRUE(base::fs::master().findFiles(path("missing/*"))->atEnd());
}

TEST_F(SystemFS, RecursiveListingVisitsEveryFolderBelowTheStart) {
  stdfs::create_directories(root / "c" / "e");
  write("c/e/f.txt", "");
  write("c/e/g.bin", "");
  // A link back up the tree must not make the listing endless.
  makeLink(root, root / "c" / "loop", true);
  EXPECT_EQ(names(system->findRecursive(path("*.txt"))), (std::vector<std::string>{"d.txt", "f.txt"}));
  // Only files appear: the folders c and e are walked into but not listed.
  EXPECT_EQ(names(base::fs::master().findRecursive(path("*"))),
            (std::vector<std::string>{"a", "b", "d.txt", "f.txt", "g.bin"}));
  EXPECT_TRUE(system->findRecursive(path("*.none"))->atEnd());
}

TEST_F(SystemFS, ExistenceTellsFilesFromFolders) {
  EXPECT_TRUE(system->fileExists(path("a")));
  // fileExists and dirExists each answer false for the other kind of entry, and for a missing
  // path.
  EXPECT_FALSE(system->fileExists(path("c")));
  EXPECT_TRUE(system->dirExists(path("c")));
  EXPECT_FALSE(system->dirExists(path("a")));
  EXPECT_FALSE(system->fileExists(path("none")));
  EXPECT_TRUE(base::fs::master().fileExists(path("c/d.txt")));
}

TEST_F(SystemFS, AMissingFileIsNotFoundThroughTheMaster) {
  const auto error = thrown<base::fs::file_not_found>([&] { base::fs::master().open(path("none.ply"), 5); });
  ASSERT_TRUE(error);
  // The error keeps the path exactly as it was asked for.
  EXPECT_EQ(std::string(error->path()), path("none.ply"));
  // A missing folder on the way is "not found" too.
  EXPECT_TRUE(thrown<base::fs::file_not_found>([&] { base::fs::master().open(path("a/x.ply"), 5); }));
}

// A path with a NUL in it names no file: the system would take it cut short, as "a" here.
TEST_F(SystemFS, APathHoldingANulNamesNoFile) {
  const std::string cut = path("a") + std::string(1, '\0') + ".ply";
  base::fs::MasterFS& files = base::fs::master();
  EXPECT_FALSE(files.fileExists(cut));
  // All three operations throw invalid_argument; read("a") then shows that the cut-short file was
  // neither written nor removed.
  EXPECT_TRUE(thrown<base::invalid_argument>([&] { files.open(cut, base::fs::openForReading); }));
  EXPECT_TRUE(thrown<base::invalid_argument>([&] { files.open(cut, base::fs::openWrite); }));
  EXPECT_TRUE(thrown<base::invalid_argument>([&] { files.remove(cut, false); }));
  EXPECT_EQ(read("a"), "alpha");
}

TEST_F(SystemFS, OpenedStreamsHaveTheWordsOfTheirMode) {
  // Each mode gets its own capability word, compared as a whole number.
  EXPECT_EQ(system->open(path("a"), base::fs::openForReading).worker()->capabilities(), 653u);
  EXPECT_EQ(system->open(path("a"), base::fs::openWrite).worker()->capabilities(), 670u);
  EXPECT_EQ(system->open(path("a"), base::fs::openRead | base::fs::openWrite).worker()->capabilities(), 671u);
}

TEST_F(SystemFS, WriteOnlyCreatesAndTruncateEmpties) {
  {
    // The scope ends this stream before read checks the file on disk.
    base::Stream created = base::fs::master().open(path("new.txt"), base::fs::openWrite);
    created.write("hello", 5);
  }
  EXPECT_EQ(read("new.txt"), "hello");
  // Without truncation a write overwrites in place.
  base::fs::master().open(path("new.txt"), base::fs::openWrite).write("J", 1);
  EXPECT_EQ(read("new.txt"), "Jello");
  base::fs::master().open(path("new.txt"), base::fs::openWrite | base::fs::openTruncate).write("x", 1);
  EXPECT_EQ(read("new.txt"), "x");
  // Reading and writing without create needs the file.
  EXPECT_TRUE(thrown<base::fs::file_not_found>(
      [&] { system->open(path("other.txt"), base::fs::openRead | base::fs::openWrite); }));
}

TEST_F(SystemFS, ReadersShareAFileWithAWriter) {
  base::Stream writer =
      system->open(path("a"), base::fs::openRead | base::fs::openWrite | base::fs::shareRead | base::fs::shareWrite);
  // The writer's sharing flags allow this reader, and the reader's shareWrite lets the writer go
  // on writing.
  base::Stream reader = system->open(path("a"), base::fs::openForReading | base::fs::shareWrite);
  writer.setPosition(0, base::seekEnd);
  writer.write("!", 1);
  char text[6];
  // The reader starts at 0 and sees the appended "!" without reopening: 5 + 1 = 6 bytes, then the
  // end.
  ASSERT_EQ(reader.read(text, 6), 6u);
  EXPECT_EQ(std::string(text, 6), "alpha!");
  EXPECT_TRUE(reader.isEOF());
}

TEST_F(SystemFS, StreamPositionsSizesAndReopen) {
  const std::uint32_t shared = base::fs::shareRead | base::fs::shareWrite;
  base::Stream stream =
      system->open(path("new.bin"), base::fs::openRead | base::fs::openWrite | base::fs::openCreate | shared);
  stream.write("0123456789", 10);
  EXPECT_EQ(stream.getSize(), 10);
  // seekEnd -3 on a 10-byte stream gives 7; seekCurrent +1 then gives 8.
  EXPECT_EQ(stream.setPosition(-3, base::seekEnd), 7);
  EXPECT_EQ(stream.setPosition(1, base::seekCurrent), 8);
  // Cutting the size to 4 pulls position 8 down to the new end, so isEOF holds.
  stream.worker()->setSize(4);
  EXPECT_EQ(stream.getSize(), 4);
  EXPECT_EQ(stream.getPosition(), 4);
  EXPECT_TRUE(stream.isEOF());
  stream.worker()->flush();
  // A reopened stream starts at the beginning of the same data, even of a truncating mode.
  base::Stream writer = system->open(path("new.bin"), base::fs::openWrite | base::fs::openTruncate | shared);
  writer.write("abc", 3);
  // The clone opens the file again without truncating it a second time, so it sees the 3 bytes
  // "abc".
  base::Stream again = writer.clone();
  EXPECT_EQ(again.getSize(), 3);
  // A negative absolute position fails with api_exception.
  EXPECT_TRUE(thrown<base::api_exception>([&] { stream.setPosition(-1); }));
  stream.worker()->close();
  // Once closed, the stream offers no capabilities.
  EXPECT_EQ(stream.worker()->capabilities(), 0u);
}

TEST_F(SystemFS, AHasherSeesEveryBlockAndAMoveIsLogged) {
  struct Counter : base::Hash {
    // Adds each block's size through the pointer; clone copies the pointer, so copies add to the
    // same total.
    void update(const void*, std::size_t size) override { *total += size; }
    std::unique_ptr<base::Hash> clone() const override { return std::make_unique<Counter>(*this); }
    void reset() override {}
    base::vector<std::uint8_t> digest() const override { return {}; }
    std::size_t* total;
  };
  std::size_t total = 0;
  base::Stream stream = system->open(path("a"), base::fs::openForReading);
  auto counter = std::make_unique<Counter>();
  counter->total = &total;
  stream.worker()->setHasher(std::move(counter));
  char text[3];
  stream.read(text, 3);
  stream.read(text, 3);
  // "alpha" holds 5 bytes: the first read gives 3, the second 2, and 3 + 2 = 5.
  EXPECT_EQ(total, 5u);
  testing_support::LogCapture log;
  // Moving the position while hashing logs one debug entry naming the position the hash had
  // reached.
  stream.setPosition(1);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].text, "File position moved to 5 while calculating the hash!");
  EXPECT_EQ(log.entries[0].level, base::logDebug);
}

TEST_F(SystemFS, SystemFailuresCarryTheNativeCodeAndText) {
  const auto error = thrown<base::api_exception>([&] { system->open(path("c"), base::fs::openForReading); });
  ASSERT_TRUE(error);
#ifdef _WIN32
  const std::uint32_t code = 5;  // ERROR_ACCESS_DENIED: Windows opens no folder as a file
#else
  const std::uint32_t code = EISDIR;
#endif
  EXPECT_EQ(error->errorCode(), code);
  const std::string text = error->what();
  EXPECT_NE(text.find(path("c")), std::string::npos) << text;
  // The message holds the path and "| " followed by the system's text for the same code.
  EXPECT_NE(text.find(std::string("| ") + std::string(base::systemErrorText(code))), std::string::npos) << text;
}

TEST_F(SystemFS, ModifyingOperations) {
  base::fs::MasterFS& master = base::fs::master();
  master.mkdir(path("made"));
  EXPECT_TRUE(stdfs::is_directory(root / "made"));
  // The master's mkdir makes no missing parents: x/y/z under a missing x fails with this text.
  EXPECT_NE(stream_tests::thrownText([&] { master.mkdir(path("x/y/z")); }).find("Invalid path to create"),
            std::string::npos);
  // Making a folder that already exists fails.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->mkdir(path("made")); }));

  master.copy(path("a"), path("made/a2"));
  EXPECT_EQ(read("made/a2"), "alpha");
  // Copying a folder fails.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->copy(path("c"), path("c2")); }));

  master.rename(path("made/a2"), path("made/a3"));
  EXPECT_EQ(read("made/a3"), "alpha");
  // A rename never replaces a file that is there.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->rename(path("a"), path("b")); }));
  EXPECT_EQ(read("b"), "beta");
  // A replace does, in one step, and also moves to a name that is free.
  master.replace(path("made/a3"), path("b"));
  EXPECT_EQ(read("b"), "alpha");
  EXPECT_FALSE(stdfs::exists(root / "made/a3"));
  // Replacing onto a free name moves the file like a rename.
  master.replace(path("b"), path("made/b2"));
  EXPECT_EQ(read("made/b2"), "alpha");
  // A failed replace leaves the target as it was.
  EXPECT_TRUE(thrown<base::exception>([&] { master.replace(path("missing"), path("made/b2")); }));
  EXPECT_EQ(read("made/b2"), "alpha");

  // The time is set 48 hours back, so a time within the last hour after touch shows that touch set
  // it.
  stdfs::last_write_time(root / "a", stdfs::file_time_type::clock::now() - std::chrono::hours(48));
  master.touch(path("a"));
  EXPECT_GT(stdfs::last_write_time(root / "a"), stdfs::file_time_type::clock::now() - std::chrono::hours(1));

  // Non-recursive removal of a folder with content fails; the recursive call removes it together
  // with d.txt.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->remove(path("c"), false); }));  // not empty
  master.remove(path("c"), true);
  EXPECT_FALSE(stdfs::exists(root / "c"));
  master.remove(path("a"), false);
  EXPECT_FALSE(stdfs::exists(root / "a"));
  // Removing the same file again fails.
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->remove(path("a"), false); }));
}

TEST_F(SystemFS, LinksAndTheLinkSwitch) {
  if (!makeLink(root / "a", root / "link", false)) GTEST_SKIP() << "this system makes no symbolic links";
  EXPECT_EQ(std::string(system->readLink(path("link"))), path("a"));
  // readLink of a path that is no link gives an empty string.
  EXPECT_EQ(system->readLink(path("a")), "");
  EXPECT_TRUE(system->symLinksPermitted());
  EXPECT_TRUE(system->fileExists(path("link")));
  system->symLinksPermitted(false);
  // With links off, opening through the link fails, though fileExists found it with links on; once
  // links are on again, the size 5 is that of a's "alpha".
  EXPECT_TRUE(thrown<base::api_exception>([&] { system->open(path("link"), base::fs::openForReading); }));
  system->symLinksPermitted(true);
  EXPECT_EQ(system->open(path("link"), base::fs::openForReading).getSize(), 5);
}

// Writing whole or not at all: the partial file is always a new file of its own, so a file
// or a link already under its name is left alone; the old file's permissions stay; and no
// failure, of whatever kind, leaves a partial file behind.
TEST_F(SystemFS, AFileIsReplacedThroughANewPartialFileOfItsOwn) {
  // A file the user left under the partial name must survive the replacement.
  write("a.partial", "the user's own");
  const bool linked = makeLink(root / "b", root / "b.partial", false);
  stdfs::permissions(root / "a", stdfs::perms::owner_read | stdfs::perms::owner_write);
  // Permissions are set to owner read and write first, so equal permissions afterwards show they
  // were carried over to the new file.
  const stdfs::perms before = stdfs::status(root / "a").permissions();
  base::fs::writeReplacing(path("a"), writeText("new a"));
  base::fs::writeReplacing(path("b"), writeText("new b"));
  EXPECT_EQ(read("a"), "new a");
  EXPECT_EQ(read("a.partial"), "the user's own");
  EXPECT_EQ(stdfs::status(root / "a").permissions(), before);
  EXPECT_EQ(read("b"), "new b");
  // b becomes a regular file even where b.partial is a link to b.
  EXPECT_FALSE(stdfs::is_symlink(root / "b")) << "a link under the partial name was moved into place";
  if (linked) {
    EXPECT_TRUE(stdfs::is_symlink(root / "b.partial"));
  }
  // Failures: the writer's own and one that is no base::exception.
  EXPECT_TRUE(thrown<base::exception>([&] {
    base::fs::writeReplacing(path("a"), [](base::Stream&) { base::raise<base::exception>("test", "refused"); });
  }));
  // std::bad_alloc passes through as it is, not wrapped in a base::exception.
  EXPECT_THROW(base::fs::writeReplacing(path("a"), [](base::Stream&) { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(read("a"), "new a");
  // No numbered partial name is left over from the failed attempts.
  EXPECT_FALSE(stdfs::exists(root / "a.partial.1"));
  std::vector<std::string> left = {"a", "a.partial", "b"};
  if (linked) left.push_back("b.partial");
  // The final listing holds no partial file made by writeReplacing.
  EXPECT_EQ(names(system->findFiles(path("*"))), left);
}

#ifndef _WIN32
// A pipe at the path is written into, never replaced by a file: its reader gets the bytes
// and it stays a pipe. (Devices go the same way; a test that got them wrong as root would
// replace the machine's own.)
TEST_F(SystemFS, WritingWholeIntoAPipeWritesThrough) {
  const stdfs::path fifo = root / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets this open return with no writer yet; the open reader then lets writeReplacing
  // open the pipe for writing.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  base::fs::writeReplacing(path("pipe"), writeText("through the pipe"));
  char received[64] = {};
  const ssize_t got = ::read(reader, received, sizeof received);
  ::close(reader);
  // got is 0 or -1 when nothing arrived; then the empty string is compared.
  EXPECT_EQ(std::string(received, got > 0 ? std::size_t(got) : 0), "through the pipe");
  EXPECT_TRUE(stdfs::is_fifo(fifo));
  EXPECT_FALSE(stdfs::exists(root / "pipe.partial"));
}
#endif

TEST_F(SystemFS, PathFunctions) {
  const std::string temp(base::fs::tmpPath());
  // The temporary path ends with a separator and names an existing folder.
  EXPECT_EQ(temp.back(), separator[0]);
  EXPECT_TRUE(stdfs::is_directory(temp));
  EXPECT_EQ(std::string(base::fs::currentPath()), stdfs::current_path().string());
  EXPECT_EQ(std::string(system->curdir()), stdfs::current_path().string());
  EXPECT_EQ(std::string(base::fs::master().curdir()), stdfs::current_path().string());
  // ".." is resolved against the current folder: x/../y becomes the current folder joined with y.
  EXPECT_EQ(std::string(base::fs::absolutePath("x/../y")), (stdfs::current_path() / "y").string());
  const std::string first(base::fs::tmpFilename());
  const std::string second(base::fs::tmpFilename());
  EXPECT_NE(first, second);
  // tmpFilename creates its file, which is why both are removed here.
  EXPECT_TRUE(stdfs::exists(first));
  stdfs::remove(first);
  stdfs::remove(second);
}

}  // namespace
