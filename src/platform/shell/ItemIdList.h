#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Item-ID lists as the shell hands them out: a sequence of items, each beginning with a 16-bit
// little-endian byte count that includes the count itself, ended by an item whose count is 0
// (two zero bytes). The desktop, the root of the shell's namespace, is the list of no items.

// The size of the list at pIDL in bytes, the two-byte terminator included; 0 for a null
// address, and 0 when the items add up to more than 32765 bytes (the size would not fit).
quint16 GetPIDLSize(const uchar* pIDL);
// The byte count of the item at pIDL; 0 for a null address.
quint16 GetItemIDSize(const uchar* pIDL);
// The item after the one at pIDL (address + byte count), or null when the byte count is 0.
const uchar* GetNextItemID(const uchar* pIDL);

namespace ItemIdList {

// One item's bytes without its count.
using Item = QByteArray;

// The list made of these items, terminator included.
QByteArray Make(const QList<Item>& items);
// The list with one more item at its end.
QByteArray Append(const QByteArray& list, const Item& item);
// The items of a list, each without its count; none, with *ok false, for a list that runs past
// its bytes or lacks its terminator.
QList<Item> Split(const QByteArray& list, bool* ok = nullptr);
// The list without its last item; the desktop for a list of one item.
QByteArray Parent(const QByteArray& list);

}  // namespace ItemIdList
