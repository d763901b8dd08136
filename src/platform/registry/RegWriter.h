#pragma once

#include "platform/registry/RegKeyPath.h"
#include "platform/registry/WineHive.h"

#include <QByteArray>
#include <QString>

// A "Windows Registry Editor Version 5.00" file put together line by line, as regedit writes
// it: UTF-16LE with its byte-order mark and CR LF line ends. Every value comes back exactly as
// it was stored, whatever its type, characters or terminating zero.
class RegWriter {
public:
    RegWriter();

    // One "; " line per line of text.
    void comment(const QString& text);
    void blankLine();
    void key(const RegKeyPath& key);
    // "[-key]": removes the key with everything below it.
    void deletedKey(const RegKeyPath& key);
    void value(const HiveValue& value);
    // "name"=-: removes the value.
    void deletedValue(const QString& name);

    QByteArray bytes() const;

private:
    void line(const QString& text);

    QString m_text;
};
