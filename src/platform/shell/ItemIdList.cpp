#include "platform/shell/ItemIdList.h"

namespace {

// The largest total that leaves room for the terminator in a signed 16-bit size.
constexpr int kMaxItemsTotal = 32765;
// A count is 16 bits, so one item holds at most this many bytes after its count.
constexpr qsizetype kMaxItemPayload = 0xFFFF - 2;

quint16 countAt(const uchar* p) {
    return quint16(p[0] | (p[1] << 8));
}

}  // namespace

quint16 GetItemIDSize(const uchar* pIDL) {
    return pIDL ? countAt(pIDL) : 0;
}

const uchar* GetNextItemID(const uchar* pIDL) {
    const quint16 count = GetItemIDSize(pIDL);
    return count == 0 ? nullptr : pIDL + count;
}

quint16 GetPIDLSize(const uchar* pIDL) {
    if (!pIDL) return 0;
    int total = 0;
    for (const uchar* item = pIDL; item; item = GetNextItemID(item)) {
        total += GetItemIDSize(item);
        // Stops walking as soon as the size no longer fits.
        if (total > kMaxItemsTotal) return 0;
    }
    return quint16(total + 2);
}

namespace ItemIdList {

QByteArray Append(const QByteArray& list, const Item& item) {
    QList<Item> items = Split(list);
    items.append(item);
    return Make(items);
}

QByteArray Make(const QList<Item>& items) {
    QByteArray out;
    for (const Item& item : items) {
        const Item payload = item.left(kMaxItemPayload);
        const quint16 count = quint16(payload.size() + 2);
        out.append(char(count & 0xFF));
        out.append(char(count >> 8));
        out.append(payload);
    }
    out.append(2, '\0');
    return out;
}

QList<Item> Split(const QByteArray& list, bool* ok) {
    QList<Item> items;
    const auto* bytes = reinterpret_cast<const uchar*>(list.constData());
    qsizetype pos = 0;
    while (pos + 2 <= list.size()) {
        const quint16 count = countAt(bytes + pos);
        if (count == 0) {
            if (ok) *ok = true;
            return items;
        }
        if (count < 2 || pos + count > list.size()) break;
        items.append(list.mid(pos + 2, count - 2));
        pos += count;
    }
    if (ok) *ok = false;
    return {};
}

QByteArray Parent(const QByteArray& list) {
    QList<Item> items = Split(list);
    if (!items.isEmpty()) items.removeLast();
    return Make(items);
}

}  // namespace ItemIdList
