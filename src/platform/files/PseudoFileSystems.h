#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The folders where the kernel's pseudo file systems are mounted (proc, sysfs, devpts, cgroup,
// tracefs, debugfs, ...). A walk of a drive such as z:, which maps to /, must not enter them:
// they are not files, some never end and some block on reading.
class PseudoFileSystems {
public:
    // The mount table of this process now.
    static PseudoFileSystems Mounted();
    // Mount points given as canonical host paths.
    explicit PseudoFileSystems(const std::vector<std::string>& mountPoints);

    // A pseudo file system is mounted at exactly this path.
    bool isMountPoint(const std::string& path) const { return m_points.count(path) != 0; }
    // A pseudo file system is mounted somewhere below this path, so its subfolders need a look.
    bool leadsTo(const std::string& path) const { return m_ancestors.count(path) != 0; }
    // The path is a mount point or lies below one.
    bool covers(std::string_view path) const;

    // Whether the file system type named in the mount table is a pseudo file system.
    static bool isPseudoType(std::string_view type);
    // The mount points of pseudo file systems in the text of /proc/self/mountinfo.
    static std::vector<std::string> parseMountInfo(std::string_view text);

private:
    std::unordered_set<std::string> m_points;
    std::unordered_set<std::string> m_ancestors;
};
