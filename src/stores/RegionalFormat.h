#pragma once

#include <QString>
#include <QtGlobal>

class RegistryStore;

// How the machine's regional settings write numbers (HKEY_CURRENT_USER
// "Control Panel\International", which Wine writes): the thousands separator, the decimal sign
// and whether a number below one has a leading zero. Read afresh by every task that formats.
struct RegionalFormat {
    QString thousand = QStringLiteral(",");  // sThousand
    QString decimal = QStringLiteral(".");   // sDecimal
    bool leadingZero = true;                 // iLZero

    // Missing or empty values keep the defaults above.
    static RegionalFormat Read(RegistryStore& registry);

    // The pattern "###,###,###,##0": every three digits grouped, at least one digit.
    QString FormatGrouped(qint64 value) const;
    // The pattern "#0.00" of a number given in hundredths: at least one integer digit, no
    // grouping, two decimals.
    QString FormatFixed(qint64 hundredths) const;
    // Two decimals the way the regional defaults write a number: grouped, with the leading zero
    // as set.
    QString FormatNumber(qint64 hundredths) const;

    // numerator / denominator in hundredths, a half rounded away from zero as the formatting
    // functions round (0.125 gives 13 hundredths), not to the even neighbour.
    static qint64 Hundredths(quint64 numerator, quint64 denominator);
};
