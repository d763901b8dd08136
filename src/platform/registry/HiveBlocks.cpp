#include "platform/registry/HiveBlocks.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

constexpr quint64 kLastOrder = std::numeric_limits<quint64>::max();
// New blocks after the last one are numbered this far apart.
constexpr quint64 kAppendGap = quint64(1) << 32;

}  // namespace

void HiveBlocks::finishParsing(qsizetype fileSize) {
    m_fileSize = fileSize;
    const qsizetype count = parsedCount();
    // Parsed blocks are spread over the lower half of the orders, as far apart as they can be:
    // the gaps take the blocks inserted later, the upper half those added at the end.
    m_shift = 62 - std::bit_width(static_cast<quint64>(count) + 1);
    if (count == 0) return;
    Block run;
    run.run = true;
    run.first = 0;
    run.last = count - 1;
    run.order = orderOf(0);
    m_byParsed.emplace(0, m_list.insert(m_list.end(), std::move(run)));
}

HiveBlocks::Span HiveBlocks::parsedKeyLine(qsizetype index) const {
    const Parsed& p = m_parsed[index];
    return {p.keyLine, p.body - p.keyLine};
}

HiveBlocks::Span HiveBlocks::runText(const Block& run) const {
    const quint32 start = m_parsed[run.first].leading;
    return {start, static_cast<quint32>(bodyEnd(run.last) - start)};
}

std::map<qsizetype, HiveBlocks::It>::iterator HiveBlocks::holding(qsizetype index) {
    return std::prev(m_byParsed.upper_bound(index));
}

HiveBlocks::It HiveBlocks::startingWith(qsizetype index) {
    const auto entry = holding(index);
    const It e = entry->second;
    if (entry->first == index) return e;
    // A run that began before: the blocks from index on become a run of their own.
    Block rest;
    rest.run = true;
    rest.first = index;
    rest.last = e->last;
    rest.order = orderOf(index);
    e->last = index - 1;
    const It r = m_list.insert(std::next(e), std::move(rest));
    m_byParsed.emplace_hint(std::next(entry), index, r);
    return r;
}

HiveBlocks::It HiveBlocks::endingWith(qsizetype index) {
    const It e = holding(index)->second;
    if (e->run && e->last > index) startingWith(index + 1);
    return e;
}

HiveBlocks::It HiveBlocks::parsed(qsizetype index) {
    const It e = startingWith(index);
    if (!e->run) return e;
    endingWith(index);
    const Parsed& p = m_parsed[index];
    e->run = false;
    e->leading = {p.leading, p.keyLine - p.leading};
    e->keyLine = {p.keyLine, p.body - p.keyLine};
    e->body = {p.body, static_cast<quint32>(bodyEnd(index) - p.body)};
    return e;
}

void HiveBlocks::collect(qsizetype first, qsizetype last, std::vector<It>* out) {
    startingWith(first);
    endingWith(last);
    for (auto e = m_byParsed.find(first); e != m_byParsed.end() && e->first <= last; ++e)
        out->push_back(e->second);
}

HiveBlocks::It HiveBlocks::insert(It before, Block block) {
    const quint64 low = before == m_list.begin() ? 0 : lastOrder(*std::prev(before));
    const quint64 high = before == m_list.end() ? kLastOrder : before->order;
    const It at = m_list.insert(before, std::move(block));
    const quint64 room = high - low;
    if (before == m_list.end() && room > 2 * kAppendGap)
        at->order = low + kAppendGap;
    else if (room > 1)
        at->order = low + room / 2;
    else
        makeRoom(at);
    return at;
}

void HiveBlocks::erase(It entry) {
    if (entry->isParsed()) m_byParsed.erase(entry->first);
    m_list.erase(entry);
}

// Makes room for `at`, just inserted where no whole number is left between the orders of its
// neighbours: the smallest aligned range of orders around it that is sparse enough is spread out
// evenly. Ranges may hold more blocks the wider they are, but ever fewer per order, so that many
// blocks inserted at one place cost a few moves each instead of a walk over the whole hive every
// few blocks. Parsed blocks keep their orders: a range stops at them.
void HiveBlocks::makeRoom(It at) {
    const quint64 low = at == m_list.begin() ? 0 : lastOrder(*std::prev(at));
    It first = at;
    It last = at;
    quint64 count = 1;
    // The orders of the nearest parsed blocks before and after, once the range reached them.
    bool floorReached = false;
    bool ceilingReached = false;
    quint64 floor = 0;
    quint64 ceiling = kLastOrder;
    const auto spread = [&](quint64 from, quint64 step) {
        for (It b = first;; ++b) {
            b->order = from += step;
            if (b == last) return;
        }
    };
    double allowed = 1.0;
    for (int bits = 1; bits < 64; ++bits) {
        allowed *= 4.0 / 3.0;
        const quint64 size = quint64(1) << bits;
        const quint64 base = low & ~(size - 1);
        const quint64 top = base + (size - 1);
        while (!floorReached && first != m_list.begin()) {
            const It before = std::prev(first);
            if (before->isParsed()) {
                floorReached = true;
                floor = lastOrder(*before);
            } else if (before->order >= base) {
                first = before;
                ++count;
                continue;
            }
            break;
        }
        while (!ceilingReached && std::next(last) != m_list.end()) {
            const It after = std::next(last);
            if (after->isParsed()) {
                ceilingReached = true;
                ceiling = after->order;
            } else if (after->order <= top) {
                last = after;
                ++count;
                continue;
            }
            break;
        }
        const quint64 from = floorReached ? std::max(base, floor) : base;
        const quint64 to = ceilingReached ? std::min(top, ceiling - 1) : top;
        const quint64 step = (to - from) / (count + 1);
        if (static_cast<double>(count) > allowed || step < 2) continue;
        spread(from, step);
        return;
    }
    // More new blocks between two parsed ones than the ranges above take: all of them are spread
    // out evenly.
    while (first != m_list.begin() && !std::prev(first)->isParsed()) {
        --first;
        ++count;
    }
    while (std::next(last) != m_list.end() && !std::next(last)->isParsed()) {
        ++last;
        ++count;
    }
    floor = first == m_list.begin() ? 0 : lastOrder(*std::prev(first));
    ceiling = std::next(last) == m_list.end() ? kLastOrder : std::next(last)->order;
    spread(floor, (ceiling - floor) / (count + 1));
}
