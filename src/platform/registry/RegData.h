#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Registry value type numbers as Windows defines them.
namespace RegType {
constexpr quint32 None = 0;
constexpr quint32 Sz = 1;
constexpr quint32 ExpandSz = 2;
constexpr quint32 Binary = 3;
constexpr quint32 Dword = 4;
constexpr quint32 DwordBigEndian = 5;
constexpr quint32 Link = 6;
constexpr quint32 MultiSz = 7;
constexpr quint32 ResourceList = 8;
constexpr quint32 FullResourceDescriptor = 9;
constexpr quint32 ResourceRequirementsList = 10;
constexpr quint32 Qword = 11;
}  // namespace RegType

// The byte layouts of registry data: text is UTF-16LE, numbers little-endian.
namespace RegData {

QByteArray fromText(const QString& text);  // with its terminating zero
// Up to the first zero character; an odd last byte is ignored.
QString toText(const QByteArray& data);
// Each string with its zero, and one more zero at the end.
QByteArray fromMulti(const QStringList& strings);
QStringList toMulti(const QByteArray& data);
QByteArray fromDword(quint32 value);
quint32 toDword(const QByteArray& data);  // the first 4 bytes

}  // namespace RegData
