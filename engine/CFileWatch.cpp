// Polling the watched files' modification times and sizes.
#include "engine/CFileWatch.h"

#include <algorithm>

CFileWatch::tStamp CFileWatch::stampOf(const std::string &path) {
    tStamp stamp;
    std::error_code failure;
    stamp.modified = std::filesystem::last_write_time(path, failure);
    // A file that cannot be looked at keeps the default stamp, so both its vanishing and its
    // appearing count as changes.
    if (failure) {
        return stamp;
    }
    stamp.exists = true;
    stamp.size = std::filesystem::file_size(path, failure);
    return stamp;
}

void CFileWatch::clear() {
    paths.clear();
    stamps.clear();
}

void CFileWatch::add(const std::string &path) {
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) {
        return;
    }
    paths.push_back(path);
    // stamps[i] belongs to paths[i], so both lists must grow and be cleared together.
    stamps.push_back(stampOf(path));
}

bool CFileWatch::changed(uint32_t nowMs) {
    // Unsigned subtraction survives the clock's wrap: from 4294967200 to 200 is 296 ms.
    if (nowMs - lastLook < POLL_MS) {
        return false;
    }
    lastLook = nowMs;
    bool result = false;
    for (size_t i = 0; i < paths.size(); i++) {
        tStamp now = stampOf(paths[i]);
        if (now != stamps[i]) {
            // The loop goes on after a hit, so several files saved together are reported once.
            stamps[i] = now;
            result = true;
        }
    }
    return result;
}
