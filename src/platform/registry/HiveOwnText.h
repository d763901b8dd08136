#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <vector>

// The text a hive writes itself (new key lines, time stamps, values), for WineHive: kept in
// large chunks rather than one allocation a line, each text known by a number that stays its own
// when the text is replaced. Texts never move, so views of them stay valid until replaced.
class HiveOwnText {
public:
    quint32 add(QByteArrayView text) {
        m_pieces.push_back(store(text));
        return static_cast<quint32>(m_pieces.size() - 1);
    }
    // In place when the new text is as long as the old, which a new time stamp mostly is.
    void replace(quint32 index, QByteArrayView text) {
        Piece& piece = m_pieces[index];
        if (piece.length == text.size()) {
            if (!text.isEmpty())
                std::memcpy(m_chunks[piece.chunk].get() + piece.start, text.data(), text.size());
            return;
        }
        piece = store(text);
    }
    QByteArrayView at(quint32 index) const {
        const Piece& piece = m_pieces[index];
        return {m_chunks[piece.chunk].get() + piece.start, qsizetype(piece.length)};
    }

private:
    struct Piece {
        quint32 chunk;
        quint32 start;
        quint32 length;
    };
    static constexpr qsizetype kChunk = qsizetype(1) << 20;

    Piece store(QByteArrayView text) {
        const auto length = static_cast<quint32>(text.size());
        // A long text (a large value) has a chunk of its own.
        if (text.size() > kChunk / 16) {
            m_chunks.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            std::memcpy(m_chunks.back().get(), text.data(), text.size());
            return {static_cast<quint32>(m_chunks.size() - 1), 0, length};
        }
        if (m_current < 0 || m_used + text.size() > kChunk) {
            m_chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
            m_current = static_cast<qsizetype>(m_chunks.size() - 1);
            m_used = 0;
        }
        if (!text.isEmpty())
            std::memcpy(m_chunks[m_current].get() + m_used, text.data(), text.size());
        const Piece piece{static_cast<quint32>(m_current), static_cast<quint32>(m_used), length};
        m_used += text.size();
        return piece;
    }

    std::vector<std::unique_ptr<char[]>> m_chunks;
    qsizetype m_current = -1;  // the chunk small texts go to
    qsizetype m_used = 0;      // of it
    std::vector<Piece> m_pieces;
};
