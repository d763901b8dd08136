/*
 * Reads /proc/self/mountinfo and keeps the mount points whose file system type is in a fixed list
 * of pseudo types. It indexes them two ways: the points themselves, for exact and prefix checks,
 * and each ancestor folder of every point, so a walk can tell which folders lead to one. Mounted
 * parses the live table, while the constructor takes any prepared list of points.
 */
#include "platform/files/PseudoFileSystems.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr std::array<std::string_view, 19> kPseudoTypes = {
    "proc",        "sysfs", "devpts", "cgroup",     "cgroup2",  "tracefs", "debugfs",
    "securityfs",  "bpf",   "pstore", "efivarfs",   "configfs", "fusectl", "mqueue",
    "binfmt_misc", "nsfs",  "autofs", "rpc_pipefs", "selinuxfs"};

// Mount points are written with octal escapes for blanks, tabs, newlines and backslashes.
std::string Unescape(std::string_view field) {
    const auto octal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash followed by exactly three octal digits: "\040" gives 0*64 +
        // 4*8 + 0 = 32, a blank. Anything else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

PseudoFileSystems PseudoFileSystems::Mounted() {
    std::ifstream file("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return PseudoFileSystems(parseMountInfo(text));
}

PseudoFileSystems::PseudoFileSystems(const std::vector<std::string>& mountPoints) {
    for (const std::string& point : mountPoints) {
        // An empty path and the root are never stored as points.
        if (point.empty() || point == "/") continue;
        m_points.insert(point);
        // For /sys/kernel/debug the ancestors added are /sys, /sys/kernel and "/"; the search
        // starts at index 1 to pass the leading slash.
        for (size_t slash = point.find('/', 1); slash != std::string::npos;
             slash = point.find('/', slash + 1))
            m_ancestors.insert(point.substr(0, slash));
        m_ancestors.insert("/");
    }
}

bool PseudoFileSystems::covers(std::string_view path) const {
    for (const std::string& point : m_points) {
        // A prefix counts only at a name boundary: point /proc covers /proc and /proc/1 but not
        // /procfs.
        if (path.size() < point.size() || path.compare(0, point.size(), point) != 0) continue;
        if (path.size() == point.size() || path[point.size()] == '/') return true;
    }
    return false;
}

bool PseudoFileSystems::isPseudoType(std::string_view type) {
    for (std::string_view pseudo : kPseudoTypes)
        if (type == pseudo) return true;
    return false;
}

std::vector<std::string> PseudoFileSystems::parseMountInfo(std::string_view text) {
    // Each line: id parent major:minor root mount-point options [optional fields] - type ...
    std::vector<std::string> points;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string field; fields >> field;) parts.push_back(field);
        if (parts.size() < 7) continue;
        // The optional fields between the fixed ones and "-" vary in number, so the separator is
        // searched for. The type is the field right after it and the mount point is field 4; a
        // line with no type after "-" is skipped.
        size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-") ++separator;
        if (separator + 1 >= parts.size()) continue;
        if (isPseudoType(parts[separator + 1])) points.push_back(Unescape(parts[4]));
    }
    return points;
}
