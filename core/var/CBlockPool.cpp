// The block pool's teardown (the pool itself is inline in its header).
#include "core/var/CBlockPool.h"

CBlockPool::~CBlockPool() {
    for (tFreeList &list : freeLists) {
        while (list.first != nullptr) {
            tFreeBlock *next = list.first->next;
            ::operator delete(list.first);
            list.first = next;
        }
        list.count = 0;
    }
}
