#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// One block of memory at a time, addressed like process memory: the system's calls write a
// record into it, and texts are taken out of it by address. Every read is checked against the
// block, so an address or length from outside can never reach past it.
class MemoryBlock {
public:
    MemoryBlock() = default;
    ~MemoryBlock();
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    // Releases the block held, then takes a new one of lCount bytes, zeroed; none for a count
    // below 1 or when memory runs out.
    void Allocate(qint32 lCount);
    // The start address of the block; 0 when there is none.
    quintptr Handle() const;
    // Copies lLength bytes from the start of the block to hWritePointer; nothing when the
    // block is shorter or there is none.
    void ReadFrom(void* hWritePointer, qint32 lLength) const;
    // The zero-terminated single-byte text at hStartPointer, at most lMax characters and never
    // past the end of the block; empty when the address lies outside the block.
    QString ExtractString(quintptr hStartPointer, qint32 lMax) const;
    void ReleaseMemory();

private:
    std::unique_ptr<char[]> m_block;
    qint32 m_size = 0;
};
