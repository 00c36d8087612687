// The file store on this machine's disk, and the in-memory one the unit tests use: both
// must answer the same way, or tests on the fake would prove nothing about the real one.
#include "runner/platform/file_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "runner/platform/fake/fake_file_store.h"
#include "runner/platform/os_services.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using Outcome = FileContent::Outcome;

// A store with an empty folder `root` to work in.
struct StoreUnderTest {
  // Tests own the store through this base type, so the destructor must be virtual for the derived
  // members to be destroyed too.
  virtual ~StoreUnderTest() = default;
  virtual FileStore& store() = 0;
  fs::path root;
};

// Only the temporary folder belongs to this object; the store is reached by reference. Tests are
// kept apart by each having its own root.
struct DiskStore final : StoreUnderTest {
  DiskStore() { root = dir.path(); }
  FileStore& store() override { return SystemFileStore(); }
  test_support::TempDir dir;
};

// The root has to be added by hand, because the fake must also refuse to write into a folder that
// is not there.
struct InMemoryStore final : StoreUnderTest {
  InMemoryStore() {
    root = "/in-memory/store";
    files.addFolder(root);
  }
  FileStore& store() override { return files; }
  FakeFileStore files;
};

// The parameter is a factory, not a store, so each test builds its own empty one: GetParam()
// fetches the factory and the second pair of parentheses runs it.
class FileStoreTest : public ::testing::TestWithParam<std::function<std::unique_ptr<StoreUnderTest>()>> {
 protected:
  FileStoreTest() : under_(GetParam()()), files(under_->store()), root(under_->root) {}

  // The limit is 1 MiB (1 << 20 bytes). A larger file would come back as NotAFile and fail the
  // expectation here.
  std::string readBack(const fs::path& file) {
    const FileContent content = files.read(file, 1 << 20);
    EXPECT_EQ(content.outcome, Outcome::Read) << file;
    return content.bytes;
  }

  // Must stay the first member: files and root are initialised from it, in order of declaration,
  // and files refers to a store reached through it.
  std::unique_ptr<StoreUnderTest> under_;
  FileStore& files;
  const fs::path root;
};

TEST_P(FileStoreTest, PrivateFilesGoOnlyIntoFoldersThatAreThere) {
  const fs::path folder = root / "a" / "b";
  EXPECT_EQ(files.writePrivateFile(folder / "config.json", "{}").code, ENOENT);
  // Creates both levels, a and then b, where the write above was refused instead of making them.
  ASSERT_TRUE(files.ensurePrivateFolder(folder).ok());
  ASSERT_TRUE(files.writePrivateFile(folder / "config.json", "{\"old\":1}").ok());
  // The new text is shorter than the old one (2 bytes over 9), so a write that failed to cut the
  // file would leave a tail for readBack to find.
  ASSERT_TRUE(files.writePrivateFile(folder / "config.json", "{}").ok());
  EXPECT_EQ(readBack(folder / "config.json"), "{}");
  ASSERT_TRUE(files.writeRunFile(folder / "config.json", "{\"run\":1}").ok());
  EXPECT_EQ(readBack(folder / "config.json"), "{\"run\":1}");
  EXPECT_EQ(files.writeRunFile(root / "gone" / "config.json", "{}").code, ENOENT);

  // A file in the way of a folder.
  ASSERT_TRUE(files.writePrivateFile(root / "blocker", "").ok());
  EXPECT_EQ(files.ensurePrivateFolder(root / "blocker").code, ENOTDIR);
  // Only the failure is checked here, not its code, so the two stores are free to differ in that.
  EXPECT_FALSE(files.writePrivateFile(root / "blocker" / "config.json", "{}").ok());
  EXPECT_FALSE(files.ensurePrivateFolder("").ok());
}

TEST_P(FileStoreTest, AppendAddsAndCreateStartsOver) {
  const fs::path log = root / "run.log";
  EXPECT_TRUE(files.append(log, "one\n"));
  EXPECT_TRUE(files.append(log, "two\n"));
  EXPECT_EQ(readBack(log), "one\ntwo\n");
  EXPECT_FALSE(files.append(root / "missing" / "run.log", "x"));

  // Creating empties the file at once, before the first write, which is why the read that follows
  // finds nothing of the two appended lines.
  std::unique_ptr<FileWriter> writer = files.create(log);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(readBack(log), "");
  EXPECT_TRUE(writer->write("fresh"));
  EXPECT_EQ(readBack(log), "fresh") << "each piece is visible at once";
  EXPECT_EQ(files.create(root / "missing" / "run.log"), nullptr);
}

TEST_P(FileStoreTest, ReadTellsMissingFromWhatIsNoFile) {
  EXPECT_EQ(files.read(root / "missing", 100).outcome, Outcome::Missing);
  ASSERT_TRUE(files.ensurePrivateFolder(root / "folder").ok());
  EXPECT_EQ(files.read(root / "folder", 100).outcome, Outcome::NotAFile);
  ASSERT_TRUE(files.append(root / "five", "12345"));
  // The limit is inclusive and never shortens the content: five bytes are refused whole at a limit
  // of 4 and read whole at 5.
  EXPECT_EQ(files.read(root / "five", 4).outcome, Outcome::NotAFile) << "over the limit";
  const FileContent whole = files.read(root / "five", 5);
  EXPECT_EQ(whole.outcome, Outcome::Read);
  EXPECT_EQ(whole.bytes, "12345");
}

TEST_P(FileStoreTest, ReadEndGivesTheLastBytes) {
  ASSERT_TRUE(files.append(root / "log", "early\nlate\n"));
  // The text is 11 bytes long, so the last 5 are "late" and its newline. Asking for more than
  // there is gives the whole file, while a missing file gives nullopt and not an empty text.
  EXPECT_EQ(files.readEnd(root / "log", 5), "late\n");
  EXPECT_EQ(files.readEnd(root / "log", 100), "early\nlate\n");
  EXPECT_EQ(files.readEnd(root / "missing", 5), std::nullopt);
}

TEST_P(FileStoreTest, AFollowedFileIsReadOnAsItGrows) {
  EXPECT_EQ(files.follow(root / "log"), nullptr) << "not written yet";
  ASSERT_TRUE(files.append(root / "log", "first\n"));
  std::unique_ptr<FileReader> reader = files.follow(root / "log");
  ASSERT_NE(reader, nullptr);
  // Smaller than the first line on purpose: its 6 bytes arrive as 4 and then 2. A read of 0 means
  // only that nothing more is there yet, and the same reader goes on when the file grows.
  char buffer[4];
  ASSERT_EQ(reader->read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "firs");
  ASSERT_EQ(reader->read(buffer, sizeof buffer), 2u);
  EXPECT_EQ(reader->read(buffer, sizeof buffer), 0u) << "nothing added yet";
  ASSERT_TRUE(files.append(root / "log", "more"));
  ASSERT_EQ(reader->read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "more");
}

TEST_P(FileStoreTest, RemoveAndRenameLeaveWhatTheySay) {
  const fs::path file = root / "backup";
  EXPECT_TRUE(files.remove(file)) << "nothing there stays nothing";
  ASSERT_TRUE(files.writePrivateFile(file, "saved").ok());
  EXPECT_TRUE(files.exists(file));
  ASSERT_TRUE(files.rename(file, root / "backup.corrupt"));
  EXPECT_FALSE(files.exists(file));
  EXPECT_EQ(readBack(root / "backup.corrupt"), "saved");
  EXPECT_FALSE(files.rename(file, root / "other"));

  ASSERT_TRUE(files.ensurePrivateFolder(root / "full").ok());
  ASSERT_TRUE(files.append(root / "full" / "log", "x"));
  // A folder can be removed only once it is empty; the log has to go first.
  EXPECT_FALSE(files.remove(root / "full"));
  EXPECT_TRUE(files.remove(root / "full" / "log"));
  EXPECT_TRUE(files.remove(root / "full"));
  EXPECT_FALSE(files.exists(root / "full"));
}

TEST_P(FileStoreTest, OneLockHolderAtATime) {
  SysStatus error;
  std::unique_ptr<FileLock> first = files.lock(root / "service.lock", error);
  ASSERT_NE(first, nullptr) << error.message;
  EXPECT_TRUE(files.exists(root / "service.lock"));
  EXPECT_EQ(files.lock(root / "service.lock", error), nullptr);
  EXPECT_EQ(error.code, EWOULDBLOCK);
  first.reset();
  EXPECT_NE(files.lock(root / "service.lock", error), nullptr) << error.message;
  // Locking creates the lock file but not the folder it lies in.
  EXPECT_EQ(files.lock(root / "missing" / "service.lock", error), nullptr);
  EXPECT_EQ(error.code, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FileStoreTest,
    ::testing::Values([] { return std::unique_ptr<StoreUnderTest>(std::make_unique<DiskStore>()); },
                      [] { return std::unique_ptr<StoreUnderTest>(std::make_unique<InMemoryStore>()); }),
    [](const ::testing::TestParamInfo<FileStoreTest::ParamType>& info) {
      // The index follows the order of the factories above, so swapping them would swap the labels
      // in the test names.
      return info.index == 0 ? std::string("Disk") : std::string("InMemory");
    });

}  // namespace
}  // namespace korvanta
