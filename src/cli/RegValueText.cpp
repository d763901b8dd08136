/*
 * Converts registry values to and from the text used on reg-style command lines. One table maps
 * type numbers to REG_ names and drives both typeName and the matching of /t. data turns stored
 * bytes into the query's data column according to the type. fromCommandLine builds a HiveValue
 * from /v, /t and /d, and accepts only the types listed in kAddable.
 */
#include "cli/RegValueText.h"

#include "platform/registry/RegData.h"

#include <QtEndian>

namespace {

struct TypeName {
    quint32 type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {RegType::None, "REG_NONE"},
    {RegType::Sz, "REG_SZ"},
    {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::Link, "REG_LINK"},
    {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::ResourceList, "REG_RESOURCE_LIST"},
    {RegType::FullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {RegType::ResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegType::Qword, "REG_QWORD"},
};

// The types add accepts.
constexpr quint32 kAddable[] = {RegType::Sz,    RegType::ExpandSz, RegType::MultiSz,
                                RegType::Dword, RegType::Binary,   RegType::None};

QString hexNumber(quint64 n) {
    return QStringLiteral("0x") + QString::number(n, 16);
}

}  // namespace

namespace RegValueText {

QString typeName(quint32 type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return QLatin1String(t.name);
    // A type missing from the table prints as hex; for example, 20 gives "0x14".
    return hexNumber(type);
}

QString name(const HiveValue& value) {
    return value.name.isEmpty() ? QStringLiteral("(Default)") : value.name;
}

QString data(const HiveValue& value) {
    const QByteArray& d = value.data;
    switch (value.type) {
        case RegType::Sz:
        case RegType::ExpandSz:
            return RegData::toText(d);
        case RegType::MultiSz:
            // The strings are joined with the two characters backslash and zero, the same
            // separator fromCommandLine splits /d on; for example, "a" and "b" print as a\0b.
            return RegData::toMulti(d).join(QLatin1String("\\0"));
        case RegType::Dword:
            // A numeric value with the wrong byte count falls through to the hex-pair form instead
            // of being read as a number.
            if (d.size() == 4) return hexNumber(RegData::toDword(d));
            break;
        case RegType::DwordBigEndian:
            if (d.size() == 4) return hexNumber(qFromBigEndian<quint32>(d.constData()));
            break;
        case RegType::Qword:
            if (d.size() == 8) return hexNumber(qFromLittleEndian<quint64>(d.constData()));
            break;
        default:
            break;
    }
    // Example: the bytes 0A FF print as "0AFF".
    return QString::fromLatin1(d.toHex().toUpper());
}

std::optional<HiveValue> fromCommandLine(const QString& name, const QString& typeName,
                                         const std::optional<QString>& text, QString* error) {
    HiveValue value;
    value.name = name;
    value.type = RegType::Sz;
    // The type name must match an upper-case table name exactly, and only kAddable types are
    // tried, so REG_QWORD is rejected here even though it has a name.
    if (!typeName.isEmpty()) {
        bool known = false;
        for (quint32 t : kAddable)
            if (typeName == RegValueText::typeName(t)) {
                value.type = t;
                known = true;
            }
        if (!known) {
            *error = QStringLiteral("unsupported type \"%1\"").arg(typeName);
            return std::nullopt;
        }
    }
    // A missing /d counts as empty text: REG_SZ gets empty text, REG_DWORD gets 0, REG_BINARY gets
    // no bytes and REG_MULTI_SZ gets no strings.
    const QString s = text.value_or(QString());
    auto bad = [&](const char* expected) {
        *error = QStringLiteral("\"%1\" is not valid %2 data (%3 expected)")
                     .arg(s, RegValueText::typeName(value.type), QLatin1String(expected));
        return std::nullopt;
    };
    switch (value.type) {
        case RegType::MultiSz:
            // Empty /d gives an empty list; splitting empty text would give one empty string
            // instead.
            value.data =
                RegData::fromMulti(s.isEmpty() ? QStringList() : s.split(QLatin1String("\\0")));
            break;
        case RegType::Dword: {
            bool ok = true;
            quint64 n = 0;
            // Example: "0x1F" parses as 31, while "4294967296" does not fit in 32 bits and is
            // rejected.
            if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                n = s.mid(2).toULongLong(&ok, 16);
            else if (!s.isEmpty())
                n = s.toULongLong(&ok, 10);
            if (!ok || n > 0xFFFFFFFFu) return bad("a number from 0 to 4294967295, or 0x hex");
            value.data = RegData::fromDword(static_cast<quint32>(n));
            break;
        }
        case RegType::Binary: {
            const QByteArray hex = s.toLatin1();
            const QByteArray bytes = QByteArray::fromHex(hex);
            // fromHex skips characters that are not hex digits, so the size check and the round
            // trip through toHex catch them. For example, "zz" decodes to no bytes and fails;
            // upper-case input such as "AB" passes because the comparison is against lower case.
            if (hex.size() % 2 != 0 || bytes.size() * 2 != hex.size() ||
                bytes.toHex() != hex.toLower())
                return bad("pairs of hex digits");
            value.data = bytes;
            break;
        }
        default:
            value.data = RegData::fromText(s);
            break;
    }
    return value;
}

}  // namespace RegValueText
