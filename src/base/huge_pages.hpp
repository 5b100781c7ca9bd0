// Memory for a run's large arrays, in huge pages where the system has them.
//
// A run's node arrays (Storage, some 1.2 MB) and the sweeps' working arrays
// (Workspace, some 3.5 MB) are written for the first time as the run starts.
// In pages of 4 KB that is several hundred page faults, each some
// microseconds on a virtual machine: 5 to 8% of a SOR or LOR run on a
// 100 x 100 mesh.  On Linux the blocks are placed on 2 MB boundaries and
// marked for transparent huge pages, so the same arrays take a few faults.
// The mark is a hint: where the system has no huge pages to give, the block
// is an ordinary one, and the values in it are the same either way.
#pragma once

#include <cstddef>
#include <new>

namespace core2d {

// A block of at least `bytes`, aligned to at least 64 bytes (a cache line,
// the widest vector); throws std::bad_alloc when there is no memory.  The
// contents are undefined.
void* huge_block(std::size_t bytes);
void free_huge_block(void* block) noexcept;

// A base that gives a type its allocation functions: `new T` and
// std::make_unique<T> place each object in a block of its own.
struct OnHugePages {
  static void* operator new(std::size_t bytes) { return huge_block(bytes); }
  static void* operator new(std::size_t bytes, std::align_val_t) { return huge_block(bytes); }
  static void operator delete(void* block) noexcept { free_huge_block(block); }
  static void operator delete(void* block, std::align_val_t) noexcept { free_huge_block(block); }
};

}  // namespace core2d
