#pragma once

#include "platform/registry/WineHive.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Registry values as the reg tool shows and takes them on the command line.
namespace RegValueText {

QString typeName(quint32 type);  // "REG_SZ"; an unnamed type as "0x..." hex
// The data column of a query line: text as it is, REG_MULTI_SZ joined with "\0", numbers as
// 0x hex, anything else as upper-case hex pairs.
QString data(const HiveValue& value);
// The name column: the default value is "(Default)".
QString name(const HiveValue& value);

// The bytes that /t typeName /d text stand for; nullopt with *error when the type is unknown
// or the text does not fit it.
std::optional<HiveValue> fromCommandLine(const QString& name, const QString& typeName,
                                         const std::optional<QString>& text, QString* error);

}  // namespace RegValueText
