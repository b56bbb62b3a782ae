#include "res/byte_buffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "res/files.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Reading a large file whole touches fresh memory, which costs a page fault
// for every page first touched: the buffer asks for huge pages, so that
// filling it costs one fault per 2 MiB rather than one per 4 KiB.
TEST(ByteBuffer, ALargeFileIsReadWithoutAFaultPerPage) {
  // The system gives huge pages only where transparent huge pages are on
  // ("always" or "madvise"); elsewhere there is nothing to count.
  const std::string thp = test::read_text("/sys/kernel/mm/transparent_hugepage/enabled");
  if (thp.find("[always]") == std::string::npos && thp.find("[madvise]") == std::string::npos) {
    GTEST_SKIP() << "transparent huge pages are off here: '" << thp << "'";
  }
  constexpr std::size_t kSize = std::size_t{16} << 20;
  test::TempDir dir;
  std::vector<std::uint8_t> bytes(kSize);
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 12));
  test::write_file(dir.sub("film.avi"), bytes);
  // Read once so that the file's pages are in memory before the count.
  ASSERT_TRUE(read_whole_file(dir.sub("film.avi"), kSize));

  const long before = minor_faults();
  const FileRead file = read_whole_file(dir.sub("film.avi"), kSize);
  const long faults = minor_faults() - before;
  ASSERT_TRUE(file) << file.error;
  EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), bytes.begin(), bytes.end()));
  // 4096 pages of 4 KiB, 8 of 2 MiB.
  EXPECT_LT(faults, static_cast<long>(kSize / 4096 / 2));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(file.bytes.data()) % (std::uintptr_t{2} << 20), 0u);
}

// Buffers of every size start zero, keep their bytes when moved and when
// shortened, and go back when dropped (the sanitizer finds leaks).
TEST(ByteBuffer, HoldsItsBytesAtEverySize) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, ByteBuffer::kHugePageFrom - 1, ByteBuffer::kHugePageFrom,
                           (std::size_t{2} << 20) + 3}) {
    SCOPED_TRACE(size);
    std::optional<ByteBuffer> b = ByteBuffer::zeroed(size);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), size);
    EXPECT_TRUE(std::all_of(b->begin(), b->end(), [](std::uint8_t v) { return v == 0; }));
    for (std::size_t i = 0; i < size; ++i) (*b)[i] = static_cast<std::uint8_t>(i * 13);
    ByteBuffer moved = std::move(*b);
    EXPECT_TRUE(b->empty());
    EXPECT_EQ(moved.size(), size);
    moved.shrink(size / 2);
    moved.shrink(size);  // never grows
    ASSERT_EQ(moved.size(), size / 2);
    std::vector<std::uint8_t> expected(size / 2);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 13);
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), expected.begin(), expected.end()));
    const std::optional<ByteBuffer> copy = ByteBuffer::copy_of(moved);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::equal(copy->begin(), copy->end(), expected.begin(), expected.end()));
    moved = ByteBuffer{};
    EXPECT_TRUE(moved.empty());
  }
}

}  // namespace
}  // namespace torvane
