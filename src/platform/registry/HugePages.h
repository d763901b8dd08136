#pragma once

#include <cstddef>
#include <memory_resource>

// Memory for a hive's large pools. Blocks of 2 MB and more come straight from the system, which
// is asked to back them with huge pages where it offers them: filling a pool then costs a page
// fault per 2 MB rather than per 4 KB, most of the time a large import takes on a virtual
// machine. Smaller blocks come from the usual heap, so that a small hive stays small.
class HugePageResource : public std::pmr::memory_resource {
public:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    // The one resource every hive uses; it keeps no state.
    static HugePageResource* instance();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};
