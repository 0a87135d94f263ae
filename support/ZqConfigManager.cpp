/*
 * Provides helpers for the configuration catalogue: deriving an entry's short name from its path,
 * and naming the subfolders that the recursive walk never enters.
 */
#include "support/ZqConfigManager.h"

std::string MakeEntryName(std::string path, std::string folders)
{
    size_t start = 0;
    if (folders.empty()) {
        const size_t separator = path.find_last_of("/\\");
        start = separator == std::string::npos ? 0 : separator + 1;
    } else {
        // For example, path "cfg/a/b.x.ini" with folders "cfg/" gives "a/b". A folders text longer
        // than the path starts the name at 0.
        start = folders.size() <= path.size() ? folders.size() : 0;
    }
    const size_t dot = path.find('.', start);
    const size_t end = dot == std::string::npos ? path.size() : dot;
    return end > start ? path.substr(start, end - start) : std::string();
}

namespace zq_detail {

bool IsSkippedSubfolder(const std::string& name)
{
    for (const char* skipped : {".", "..", "Junk", "JUNK", "junk", "Old", "Disabled"})
        if (name == skipped)
            return true;
    return false;
}

} // namespace zq_detail
