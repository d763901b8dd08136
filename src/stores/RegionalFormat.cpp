/*
 * Formats numbers with the separators from the current user's International registry key, keeping
 * the struct's defaults for missing values. Grouped inserts the thousands separator into a string
 * of unsigned digits. The signed formatters take the magnitude in unsigned arithmetic, put a minus
 * sign in front and, for hundredths, add the decimal sign and two zero-padded digits.
 */
#include "stores/RegionalFormat.h"

#include "platform/text/ApiText.h"
#include "stores/RegistryStore.h"

namespace {

const QString InternationalKey = QStringLiteral("Control Panel\\International");

QString Grouped(quint64 value, const QString& separator) {
    const QString digits = QString::number(value);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it. For
        // 1234567 that puts one before the 2 and one before the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits.at(i);
    }
    return out;
}

}  // namespace

RegionalFormat RegionalFormat::Read(RegistryStore& registry) {
    RegionalFormat format;
    const HKEY key = registry.OpenKey(HKEY_CURRENT_USER, InternationalKey, KEY_QUERY_VALUE);
    if (!key) return format;
    const QString thousand = TrimNull(registry.ReadText(key, QStringLiteral("sThousand")));
    const QString decimal = TrimNull(registry.ReadText(key, QStringLiteral("sDecimal")));
    const QString leadingZero = TrimNull(registry.ReadText(key, QStringLiteral("iLZero")));
    registry.CloseKey(key);
    if (!thousand.isEmpty()) format.thousand = thousand;
    if (!decimal.isEmpty()) format.decimal = decimal;
    // Only an explicit 0 turns the leading zero off; any other value, or none, keeps it.
    if (leadingZero == QLatin1String("0")) format.leadingZero = false;
    return format;
}

QString RegionalFormat::FormatGrouped(qint64 value) const {
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    return sign + Grouped(value < 0 ? -quint64(value) : quint64(value), thousand);
}

QString RegionalFormat::FormatFixed(qint64 hundredths) const {
    const quint64 magnitude = hundredths < 0 ? -quint64(hundredths) : quint64(hundredths);
    const QString sign = hundredths < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(magnitude / 100) + decimal +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString RegionalFormat::FormatNumber(qint64 hundredths) const {
    const quint64 magnitude = hundredths < 0 ? -quint64(hundredths) : quint64(hundredths);
    const QString sign = hundredths < 0 ? QStringLiteral("-") : QString();
    const quint64 whole = magnitude / 100;
    // With leadingZero false, 50 hundredths becomes .50 and -5 becomes -.05. With it true, they
    // become 0.50 and -0.05.
    const QString integer = whole == 0 && !leadingZero ? QString() : Grouped(whole, thousand);
    return sign + integer + decimal +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 RegionalFormat::Hundredths(quint64 numerator, quint64 denominator) {
    // Exact for every file size: 128-bit products, one rounding.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(numerator) * 100;
    // Doubling both sides makes the division round a half up. For 1/8, scaled is 100 and (200 + 8)
    // / 16 gives 13.
    return qint64((scaled * 2 + denominator) / (static_cast<unsigned __int128>(denominator) * 2));
}
