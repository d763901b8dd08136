#pragma once

#include "platform/registry/HugePages.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <vector>

// The text a hive writes itself (new key lines, time stamps, values), for WineHive: kept in
// large chunks rather than one allocation a line, each text known by a number that stays its own
// when the text is replaced. Texts never move, so views of them stay valid until replaced.
class HiveOwnText {
public:
    HiveOwnText() = default;
    HiveOwnText(const HiveOwnText&) = delete;
    HiveOwnText& operator=(const HiveOwnText&) = delete;
    ~HiveOwnText() {
        for (const Chunk& chunk : m_chunks)
            HugePageResource::instance()->deallocate(chunk.data, chunk.size, 1);
    }

    quint32 add(QByteArrayView text) {
        m_pieces.push_back(store(text));
        return static_cast<quint32>(m_pieces.size() - 1);
    }
    // In place when the new text is as long as the old, which a new time stamp mostly is.
    void replace(quint32 index, QByteArrayView text) {
        Piece& piece = m_pieces[index];
        if (piece.length == text.size()) {
            if (!text.isEmpty())
                std::memcpy(m_chunks[piece.chunk].data + piece.start, text.data(), text.size());
            return;
        }
        piece = store(text);
    }
    QByteArrayView at(quint32 index) const {
        const Piece& piece = m_pieces[index];
        return {m_chunks[piece.chunk].data + piece.start, qsizetype(piece.length)};
    }

private:
    struct Piece {
        quint32 chunk;
        quint32 start;
        quint32 length;
    };
    struct Chunk {
        char* data;
        std::size_t size;
    };
    // Chunks grow from small, for a hive changed in a few places, to a few huge pages.
    static constexpr std::size_t kFirstChunk = std::size_t(4) << 10;
    static constexpr std::size_t kLastChunk = std::size_t(4) << 20;
    static constexpr qsizetype kLongText = qsizetype(64) << 10;

    quint32 newChunk(std::size_t size) {
        m_chunks.push_back(
            {static_cast<char*>(HugePageResource::instance()->allocate(size, 1)), size});
        return static_cast<quint32>(m_chunks.size() - 1);
    }

    Piece store(QByteArrayView text) {
        const auto length = static_cast<quint32>(text.size());
        // A long text (a large value) has a chunk of its own.
        if (text.size() > kLongText) {
            const quint32 chunk = newChunk(text.size());
            std::memcpy(m_chunks[chunk].data, text.data(), text.size());
            return {chunk, 0, length};
        }
        if (m_current < 0 || m_used + text.size() > qsizetype(m_chunks[m_current].size)) {
            m_nextSize = m_current < 0 ? kFirstChunk : std::min(m_nextSize * 2, kLastChunk);
            m_current = newChunk(std::max(m_nextSize, std::size_t(text.size())));
            m_used = 0;
        }
        if (!text.isEmpty())
            std::memcpy(m_chunks[m_current].data + m_used, text.data(), text.size());
        const Piece piece{static_cast<quint32>(m_current), static_cast<quint32>(m_used), length};
        m_used += text.size();
        return piece;
    }

    std::vector<Chunk> m_chunks;
    qsizetype m_current = -1;  // the chunk small texts go to
    qsizetype m_used = 0;      // of it
    std::size_t m_nextSize = kFirstChunk;
    std::pmr::vector<Piece> m_pieces{HugePageResource::instance()};
};
