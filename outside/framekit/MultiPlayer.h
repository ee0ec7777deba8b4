// Multi-file playback: one play handle per file, all in stream mode 1,
// played side by side. An index of -1 addresses every file.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framekit/PlayHandle.h"

namespace framekit {

class MultiPlayer {
public:
    explicit MultiPlayer(int count);
    int Count() const { return static_cast<int>(m_files.size()); }
    PlayHandle* File(int index) const;
    // Runs f on file `index`, or on every file for -1; 0 when each call gave 0,
    // 1 for an index out of range.
    int ForEach(int index, const std::function<int(PlayHandle&)>& f);

private:
    std::vector<std::unique_ptr<PlayHandle>> m_files;
};

}  // namespace framekit
