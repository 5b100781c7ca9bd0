// The blocks of the run's large arrays: aligned for the widest vectors (on
// Linux to a huge page), the whole size writable, and the types that take them
// still made and freed through make_unique, a Storage zero at start.
#include "base/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "model/storage.hpp"

namespace core2d {
namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(HugePages, BlocksAreAlignedAndWholeForAnySize) {
#if defined(__linux__)
  const std::uintptr_t boundary = std::uintptr_t{2} << 20;
#else
  const std::uintptr_t boundary = 64;
#endif
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, sizeof(Storage),
                                  (std::size_t{2} << 20) + 8}) {
    SCOPED_TRACE(bytes);
    void* block = huge_block(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(address(block) % boundary, 0u);
    std::memset(block, 0x5A, bytes);  // the sanitizer build checks the extent
    free_huge_block(block);
  }
}

TEST(HugePages, StorageMadeByMakeUniqueStartsZero) {
  // Two in turn, so that the second may reuse the first one's block, written.
  for (int round = 0; round < 2; ++round) {
    auto s = std::make_unique<Storage>();
    EXPECT_EQ(address(s.get()) % 64, 0u);
    // Every scalar and array of a Storage starts at zero, all bits.
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.get());
    for (std::size_t k = 0; k < sizeof(Storage); ++k) ASSERT_EQ(bytes[k], 0) << "byte " << k;
    std::memset(static_cast<void*>(s.get()), 0xFF, sizeof(Storage));
  }
}

}  // namespace
}  // namespace core2d
