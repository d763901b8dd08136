#pragma once

#include <QByteArray>
#include <QString>

// The tool speaks single-byte text in the Windows code page 1252; the hives store Unicode.
namespace Cp1252 {

// A character that Windows-1252 lacks becomes '?'.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
// The single-byte code (0..255) of one character, or -1 when Windows-1252 lacks it.
int codeOf(QChar ch);
QChar charOf(int code);
// A registry string as the single-byte functions hand it over: the UTF-16LE bytes up to the
// first zero, through Windows-1252.
QString fromHiveText(const QByteArray& utf16);

}  // namespace Cp1252
