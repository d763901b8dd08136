#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One value as Windows stores it: the type number and the raw bytes (text types as UTF-16LE,
// normally with their terminating zero; a REG_SZ without it is kept as it is).
struct HiveValue {
    QString name;  // empty for the default value (@)
    quint32 type = 0;
    QByteArray data;
};

// One hive file in Wine's "WINE REGISTRY Version 2" text format, held losslessly: keys and
// values never touched keep their text byte for byte. Key paths are backslash-separated,
// without the root, and compare without regard to letter case.
class WineHive {
public:
    // Windows keeps keys at most this many levels below the root of a hive.
    static constexpr int kMaxKeyDepth = 512;
    // The longest key name (one part of a path) and value name Wine keeps, in UTF-16 units, as
    // Wine 8 reads its hive files and creates keys (one more than the 255 Windows documents for
    // keys). A longer key name in a hive file costs the key with all it holds ("Error creating
    // key"), a longer value name the value, both gone at Wine's next save.
    static constexpr int kMaxKeyNameLength = 256;
    static constexpr int kMaxValueNameLength = 16383;

    WineHive();
    ~WineHive();
    WineHive(WineHive&&) noexcept;
    WineHive& operator=(WineHive&&) noexcept;

    // A hive without keys whose header names the registry branch it holds ("REGISTRY\\Machine")
    // and, when not empty, the prefix architecture ("win64").
    static WineHive empty(const QString& relativeTo, const QString& arch = {});

    // The hive keeps text; text made with QByteArray::fromRawData must outlive the hive.
    // nullopt with *error = "<fileName>, line N: what is wrong" when the text does not parse,
    // holds a key deeper than kMaxKeyDepth, or is cut short (its last line has no line end).
    static std::optional<WineHive> parse(const QByteArray& text, const QString& fileName,
                                         QString* error);
    QByteArray serialize() const;
    // The same text as a few pieces in order, without copying it: text never changed is handed
    // out as it was read. The views stay valid until the hive is changed or destroyed.
    QList<QByteArrayView> pieces() const;

    // True once a key or value changed since parsing (or since setUnmodified()).
    bool isModified() const;
    void setUnmodified();

    bool hasKey(const QString& path) const;
    // With its missing parents; false (and nothing made) when deeper than kMaxKeyDepth.
    bool createKey(const QString& path);
    bool deleteKey(const QString& path);                 // with everything below it
    QStringList subkeys(const QString& path) const;      // direct children's names, in file order
    QList<HiveValue> values(const QString& path) const;  // in file order
    std::optional<HiveValue> value(const QString& path, const QString& name) const;
    // The key must exist; returns false (and changes nothing) when it does not.
    bool setValue(const QString& path, const HiveValue& value);
    bool deleteValue(const QString& path, const QString& name);
    // As deleteValue for each name, in one pass over the key; true when any was there.
    bool deleteValues(const QString& path, const QStringList& names);

    // The text Wine writes for one value ("name"=... with its continuation lines, no newline).
    static QByteArray formatValue(const HiveValue& value);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
