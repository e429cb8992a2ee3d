#pragma once
// Memory for many small objects made together and let go one by one, such as the records and
// texts read from a large file in one pass. Pieces are carved one after another out of blocks
// taken straight from the system and marked for huge pages: hundreds of megabytes then cost a
// few hundred page faults instead of tens of thousands. A block goes back to the system once
// every piece carved from it was given back and the arena that carves it has moved on or gone,
// so pieces may outlive their arena and be given back from any thread.
//
// An arena carves on one thread at a time; Give may be called from any thread.
#include <cstddef>

namespace Brov {

class BulkArena {
 public:
  // Bytes of one block; pieces never cross a block, and the block holding a piece is found
  // from the piece's address.
  static constexpr size_t kBlockBytes = size_t{4} << 20;
  // The largest piece an arena carves; Take refuses larger ones.
  static constexpr size_t kLargestPiece = size_t{64} << 10;

  BulkArena() = default;
  ~BulkArena();
  BulkArena(const BulkArena&) = delete;
  BulkArena& operator=(const BulkArena&) = delete;

  // A piece of at least bytes, 16-byte aligned, contents undefined; null when bytes is 0 or past
  // kLargestPiece, or no block could be had (the caller then allocates elsewhere).
  void* Take(size_t bytes);
  // Gives back a piece that Take returned, with the bytes asked for it (under the address
  // sanitizer they are marked off limits, so a use after Give is caught); null is ignored.
  static void Give(void* piece, size_t bytes);

  // Blocks taken from the system and not yet given back, by all arenas.
  static size_t LiveBlocks();

 private:
  struct Block;
  // Lets go of the arena's own hold on its current block.
  void Leave();

  Block* current_ = nullptr;
  size_t used_ = 0;
};

}  // namespace Brov
