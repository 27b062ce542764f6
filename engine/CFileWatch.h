// Live reload's eyes: notices that one of a set of files was saved, by
// comparing each file's modification time and size with what they were,
// looked at no more often than every POLL_MS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CFileWatch {
public:
    // Four looks a second: a save shows within half a second, a frame or two
    // included, for a few file-system calls per look.
    static constexpr uint32_t POLL_MS = 250;

    void clear();
    // Watches a file from its state on disk now, unless it is watched
    // already. A file that does not exist is watched for its appearance.
    void add(const std::string &path);

    // True, once per change, when POLL_MS have passed since the last look
    // (`nowMs` on any steady millisecond clock) and some file differs from
    // its last state.
    bool changed(uint32_t nowMs);

private:
    struct tStamp {
        bool exists = false;
        std::filesystem::file_time_type modified{};
        uintmax_t size = 0;
        bool operator!=(const tStamp &other) const {
            return exists != other.exists || modified != other.modified || size != other.size;
        }
    };
    static tStamp stampOf(const std::string &path);

    std::vector<std::string> paths;
    std::vector<tStamp> stamps;
    uint32_t lastLook = 0;
};
