/*
 * Serves the shared memory resource. A request smaller than a huge page, or one wanting stricter
 * alignment than a huge page, goes to the ordinary new/delete resource. Anything else is mapped
 * anonymously, trimmed to huge-page bounds and advised to use huge pages.
 */
#include "platform/registry/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

// Rounds up to a multiple of kHugePage, a power of two: 1 byte and 2 MB both give 2 MB, 2 MB + 1
// byte gives 4 MB.
std::size_t roundedUp(std::size_t bytes) {
    return (bytes + HugePageResource::kHugePage - 1) & ~(HugePageResource::kHugePage - 1);
}

}  // namespace

HugePageResource* HugePageResource::instance() {
    static HugePageResource resource;
    return &resource;
}

void* HugePageResource::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes < kHugePage || alignment > kHugePage)
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    // Mapped with a huge page's room to spare, then trimmed to a huge page's bounds: the kernel
    // backs only aligned ranges with huge pages.
    const std::size_t size = roundedUp(bytes);
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // The head before the aligned start is unmapped, then the tail past aligned + size, leaving
    // exactly size bytes mapped.
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void HugePageResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    // The same test as in do_allocate picks heap or munmap, so the caller must pass the bytes and
    // alignment it allocated with.
    if (bytes < kHugePage || alignment > kHugePage) {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
        return;
    }
    ::munmap(p, roundedUp(bytes));
}
