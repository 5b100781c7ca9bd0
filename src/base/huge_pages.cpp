#include "base/huge_pages.hpp"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define CORE2D_HUGE_PAGES 1
#else
#define CORE2D_HUGE_PAGES 0
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace core2d {

namespace {

// The boundary of the blocks: a huge page of x86-64 and AArch64 Linux where
// there are huge pages, a cache line elsewhere.
constexpr std::size_t kBoundary = CORE2D_HUGE_PAGES ? std::size_t{2} << 20 : 64;

}  // namespace

void* huge_block(std::size_t bytes) {
  // aligned_alloc wants a size that is a multiple of the alignment (and not
  // zero); the rounding also makes the last huge page a whole one.
  const std::size_t size = (std::max<std::size_t>(bytes, 1) + kBoundary - 1) / kBoundary * kBoundary;
#if defined(_WIN32)
  // The Windows C runtime has no aligned_alloc (its free cannot release an
  // over-aligned block); its own pair takes the alignment and frees the block.
  void* block = ::_aligned_malloc(size, kBoundary);
#else
  void* block = std::aligned_alloc(kBoundary, size);
#endif
  if (block == nullptr) throw std::bad_alloc();
#if CORE2D_HUGE_PAGES
  // Only a hint; a kernel without transparent huge pages refuses it and the
  // block keeps its small pages.
  (void)madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void free_huge_block(void* block) noexcept {
#if defined(_WIN32)
  ::_aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace core2d
