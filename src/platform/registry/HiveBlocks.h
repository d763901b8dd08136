#pragma once

#include "platform/registry/HugePages.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <deque>
#include <list>
#include <map>
#include <memory_resource>
#include <vector>

// The key blocks of a hive file in file order, for WineHive. The blocks of the parsed file stay
// runs of untouched text until one is needed on its own, so that loading a hive of a million
// keys costs a few bytes a key; new blocks go between them.
//
// Every block has an order, growing along the file, that compares the places of two blocks in
// constant time. A parsed block keeps its order for good, so that it is known from its place in
// the file without looking it up; new blocks take orders between those of their neighbours.
class HiveBlocks {
public:
    // A piece of text: a slice of the parsed file, or (length kOwnText) the hive's own text at
    // index offset. Small, as a hive holds a million of them: hence a parsed file is less than
    // 4 GB.
    static constexpr quint32 kOwnText = 0xFFFFFFFF;
    static constexpr qsizetype kMaxFileSize = qsizetype(kOwnText) - 1;
    struct Span {
        quint32 offset = 0;
        quint32 length = 0;
        bool isOwn() const { return length == kOwnText; }
    };

    // One line or more of a key block's body.
    struct Item {
        enum Kind : quint8 { Other, Option, Time, Value };
        Kind kind = Other;
        Span text;
    };

    struct Block {
        Span leading;  // blank and comment lines before the key line
        Span keyLine;
        // The lines after the key line: while split is false, the text of the file in body (the
        // lines are cut into items only when they are looked at or changed).
        Span body;
        bool split = false;
        bool doomed = false;  // its key is being deleted
        // Parsed blocks first..last as they were read, none of them looked at (the spans above
        // are unused); else a block of its own, parsed (first == last) or new (first < 0).
        bool run = false;
        qsizetype first = -1;
        qsizetype last = -1;
        std::vector<Item> items;
        quint64 order = 0;  // of the first block of a run
        // When the key last changed, while that is not yet written into its lines (0: it is).
        quint64 stamp = 0;

        bool isParsed() const { return first >= 0; }
    };
    using List = std::pmr::list<Block>;
    using It = List::iterator;

    HiveBlocks() = default;
    HiveBlocks(const HiveBlocks&) = delete;
    HiveBlocks& operator=(const HiveBlocks&) = delete;

    // While parsing: each key block of the file in turn, by the offsets of its leading lines,
    // its key line and its body (which ends where the next block's leading lines begin).
    void addParsed(qsizetype leading, qsizetype keyLine, qsizetype body) {
        m_parsed.push_back({static_cast<quint32>(leading), static_cast<quint32>(keyLine),
                            static_cast<quint32>(body)});
    }
    // Once the file is parsed: its blocks as one run.
    void finishParsing(qsizetype fileSize);

    qsizetype parsedCount() const { return static_cast<qsizetype>(m_parsed.size()); }
    Span parsedKeyLine(qsizetype index) const;
    // The text of a run, as one slice.
    Span runText(const Block& run) const;

    quint64 orderOf(qsizetype parsed) const { return quint64(parsed + 1) << m_shift; }
    // The order of the last block an entry holds.
    quint64 lastOrder(const Block& entry) const {
        return entry.run ? orderOf(entry.last) : entry.order;
    }

    List& list() { return m_list; }

    // The parsed block at index as a block of its own, its text unchanged.
    It parsed(qsizetype index);
    // The entry that begins with the parsed block at index, a run split there when need be.
    It startingWith(qsizetype index);
    // The entry that ends with the parsed block at index.
    It endingWith(qsizetype index);
    // The entries that hold exactly the parsed blocks first..last, appended to out in file
    // order. No new block may sit among them.
    void collect(qsizetype first, qsizetype last, std::vector<It>* out);

    // A new block (first < 0) before `before`, with an order between its neighbours'.
    It insert(It before, Block block);
    void erase(It entry);

private:
    struct Parsed {
        quint32 leading;
        quint32 keyLine;
        quint32 body;
    };
    qsizetype bodyEnd(qsizetype index) const {
        return index + 1 < parsedCount() ? qsizetype(m_parsed[index + 1].leading) : m_fileSize;
    }
    // The entry that holds the parsed block at index.
    std::map<qsizetype, It>::iterator holding(qsizetype index);
    void makeRoom(It at);

    std::deque<Parsed> m_parsed;  // grows without copying what it holds
    qsizetype m_fileSize = 0;
    int m_shift = 32;
    // Entries come from a pool that gives their memory back only with the hive.
    std::pmr::monotonic_buffer_resource m_pool{HugePageResource::instance()};
    List m_list{&m_pool};
    // The entries that hold parsed blocks, by the index of their first.
    std::map<qsizetype, It> m_byParsed;
};
