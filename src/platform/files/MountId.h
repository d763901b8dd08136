#pragma once

#include <cstdint>
#include <optional>

// The kernel's identifier of the mount an entry lies on. Unlike the device number it tells a
// bind mount of the same file system from the folder it is mounted in, so a walk that must stay
// on one mount compares these. `name` is looked up relative to the folder `dirfd` without
// following a final link; an empty name means `dirfd` itself. Nothing is returned when the
// entry cannot be examined.
std::optional<std::uint64_t> MountIdAt(int dirfd, const char* name);
