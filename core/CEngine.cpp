// The engine current on each thread, the default engine, and the error store
// the free error functions write to.
#include "core/CEngine.h"

#include <atomic>

thread_local CEngine *runningEngine = nullptr;

namespace {
// The engine of the static interface (CVorla::getInstance). Set and cleared by
// the thread that creates and destroys it.
std::atomic<CEngine *> defaultInstance{nullptr};
CEngine *(*defaultStarter)() = nullptr;
// The size of the pooled short lists' blocks.
constexpr size_t SMALL_BLOCK_BYTES = 16;
}  // namespace

CEngine::CEngine() : smallBlocks(SMALL_BLOCK_BYTES) {}

CEngine *CEngine::currentOrStart() {
    CEngine *engine = current();
    return engine != nullptr || defaultStarter == nullptr ? engine : defaultStarter();
}

void CEngine::setDefaultStarter(CEngine *(*starter)()) { defaultStarter = starter; }

CEngine *CEngine::defaultEngine() { return defaultInstance.load(std::memory_order_acquire); }

void CEngine::setDefault(CEngine *engine) { defaultInstance.store(engine, std::memory_order_release); }

CEngineScope::CEngineScope(CEngine *engine) : previous(runningEngine) { runningEngine = engine; }

CEngineScope::~CEngineScope() { runningEngine = previous; }

CErrorStore &currentErrorStore() {
    // Before any engine exists (a file that cannot be read, say) errors go to
    // a store of the thread's own.
    thread_local CErrorStore orphanStore;
    CEngine *engine = CEngine::current();
    return engine != nullptr ? engine->errors : orphanStore;
}


