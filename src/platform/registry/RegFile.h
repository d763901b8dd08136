#pragma once

#include "platform/registry/RegKeyPath.h"
#include "platform/registry/WineHive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTypeInfo>

#include <functional>
#include <optional>

// One step of a .reg file, in file order.
struct RegOperation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    RegKeyPath key;
    HiveValue value;  // SetValue: the whole value; DeleteValue: its name only
};
// Moved as bytes when a list of them grows: a site list is a hundred thousand of them.
Q_DECLARE_TYPEINFO(RegOperation, Q_RELOCATABLE_TYPE);

// Registry files as regedit reads and writes them: "REGEDIT4" (Windows-1252 text) and
// "Windows Registry Editor Version 5.00" (UTF-16LE with its byte-order mark, or UTF-8).
namespace RegFile {

// Takes one step; false stops the reading.
using Step = std::function<bool(const RegOperation&)>;

// Hands each step of the file to step as it is read. false at a bad line, with
// *error = "<fileName>, line N: what is wrong", or when step stopped the reading (*error is then
// left as it is).
bool read(const QByteArray& bytes, const QString& fileName, const Step& step, QString* error);

// The whole file, read before anything is applied, so that a bad line costs nothing: nullopt
// with *error as read() sets it.
std::optional<QList<RegOperation>> parse(const QByteArray& bytes, const QString& fileName,
                                         QString* error);

// Applies a parsed step to the hive of its root (the keys of a value are created by the key line
// before it); or each of them to the hive of its root.
void apply(const RegOperation& op, WineHive* hive);
void apply(const QList<RegOperation>& operations, WineHive* localMachine, WineHive* currentUser);

// The two forms of file regedit writes.
enum class Format {
    Version5,  // "Windows Registry Editor Version 5.00": UTF-16LE, every value kept as it is
    Regedit4,  // "REGEDIT4": Windows-1252 text, for the registry editors of Windows 95 and 98
};

// The key tree at key (which must exist in hive) as a .reg file with CRLF line ends and long hex
// data wrapped with "\" continuations, as Windows' own reg export writes it. A Version5 file
// holds every name and value. A Regedit4 file cannot hold text outside Windows-1252: rather than
// change it, nullopt with *error naming the key or value that holds such text.
std::optional<QByteArray> exportTree(const WineHive& hive, const RegKeyPath& key, Format format,
                                     QString* error);

}  // namespace RegFile
