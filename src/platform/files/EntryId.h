#pragma once

#include <sys/types.h>

// Which file-system entry a path named when it was looked at: a later step compares it before
// acting, so that a path now leading elsewhere (the entry renamed, replaced or reached through a
// new link) is never taken for the one the user saw.
struct EntryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;  // false when the entry could not be looked at

    bool operator==(const EntryId&) const = default;
};
