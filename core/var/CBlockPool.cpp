// The block pool's free lists (the pool itself is inline in its header).
#include "core/var/CBlockPool.h"

CBlockPool::tFreeList CBlockPool::freeLists[CBlockPool::SIZE_CLASSES];
