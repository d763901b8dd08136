/*
 * Owns one zeroed heap buffer and its size: Allocate replaces it, Handle gives its address as a
 * number, and ReadFrom and ExtractString copy out only after checking against m_size.
 */
#include "platform/urlcache/MemoryBlock.h"

#include "platform/text/Cp1252.h"

#include <cstring>
#include <new>

MemoryBlock::~MemoryBlock() = default;

void MemoryBlock::Allocate(qint32 lCount) {
    ReleaseMemory();
    if (lCount < 1) return;
    // On failure the nothrow allocation leaves no block and m_size stays 0, so every read returns
    // nothing.
    m_block.reset(new (std::nothrow) char[size_t(lCount)]());
    if (m_block) m_size = lCount;
}

quintptr MemoryBlock::Handle() const {
    return reinterpret_cast<quintptr>(m_block.get());
}

void MemoryBlock::ReadFrom(void* hWritePointer, qint32 lLength) const {
    if (!m_block || !hWritePointer || lLength < 0 || lLength > m_size) return;
    std::memcpy(hWritePointer, m_block.get(), size_t(lLength));
}

QString MemoryBlock::ExtractString(quintptr hStartPointer, qint32 lMax) const {
    const quintptr start = Handle();
    if (!m_block || lMax < 1 || hStartPointer < start || hStartPointer - start >= quintptr(m_size))
        return {};
    // With a 16-byte block, an address 10 past the start and lMax 20, six bytes are available and
    // the text stops at the first zero among them.
    const size_t available = size_t(m_size) - size_t(hStartPointer - start);
    const size_t limit = std::min(available, size_t(lMax));
    const char* text = m_block.get() + (hStartPointer - start);
    const void* zero = std::memchr(text, 0, limit);
    const size_t length = zero ? size_t(static_cast<const char*>(zero) - text) : limit;
    return Cp1252::decode(QByteArray(text, qsizetype(length)));
}

void MemoryBlock::ReleaseMemory() {
    m_block.reset();
    m_size = 0;
}
