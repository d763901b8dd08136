/*
 * Tests RegionalFormat, which takes a thousand separator, a decimal separator and a leading-zero
 * choice from the user hive's International key and formats whole numbers and hundredths with
 * them. Read tests build a hive through ReadFrom and compare the three fields. Formatting tests
 * set the fields directly and pick FormatGrouped, FormatFixed or FormatNumber by the kind column.
 * Hundredths is tested on its own for rounding a quotient to two decimals.
 */
#include "stores/FailureLog.h"
#include "stores/RegionalFormat.h"
#include "stores/RegistryStore.h"
#include "support/core/TempPrefix.h"

#include <QtTest>

namespace {

// The user hive's regional settings as Wine writes them.
QByteArray International(const QByteArray& values) {
    // The backslash in the key name is doubled, as the hive's text form requires.
    return "\n[Control Panel\\\\International] 1797180000\n" + values;
}

// Builds a fresh prefix whose user hive holds the given body. The failures are not checked here.
RegionalFormat ReadFrom(const QByteArray& userBody) {
    TempPrefix machine({}, userBody);
    FailureLog failures;
    RegistryStore registry(machine.dir(), failures);
    return RegionalFormat::Read(registry);
}

}  // namespace

class tst_RegionalFormat : public QObject {
    Q_OBJECT

private slots:
    void readsTheMachinesSettings_data() {
        QTest::addColumn<QByteArray>("userBody");
        QTest::addColumn<QString>("thousand");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<bool>("leadingZero");
        // With no International key the defaults are ',', '.' and a leading zero.
        QTest::newRow("no key") << QByteArray() << ","
                                << "." << true;
        QTest::newRow("Wine's English defaults")
            << International("\"iLZero\"=\"1\"\n\"sDecimal\"=\".\"\n\"sThousand\"=\",\"\n") << ","
            << "." << true;
        QTest::newRow("German") << International("\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n") << "."
                                << "," << true;
        // \x00a0 in the hive is the escape for a no-break space, which reads back as U+00A0.
        QTest::newRow("French blank")
            << International("\"sDecimal\"=\",\"\n\"sThousand\"=\"\\x00a0\"\n") << "\u00a0"
            << "," << true;
        QTest::newRow("no leading zero") << International("\"iLZero\"=\"0\"\n") << ","
                                         << "." << false;
        // Empty separators fall back to the defaults instead of being used as they are.
        QTest::newRow("empty values")
            << International("\"sDecimal\"=\"\"\n\"sThousand\"=\"\"\n") << ","
            << "." << true;
    }

    void readsTheMachinesSettings() {
        QFETCH(QByteArray, userBody);
        QFETCH(QString, thousand);
        QFETCH(QString, decimal);
        QFETCH(bool, leadingZero);
        const RegionalFormat format = ReadFrom(userBody);
        QCOMPARE(format.thousand, thousand);
        QCOMPARE(format.decimal, decimal);
        QCOMPARE(format.leadingZero, leadingZero);
    }

    void formatsNumbers_data() {
        QTest::addColumn<QString>("thousand");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<bool>("leadingZero");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        // Each row defaults to ',', '.' and a leading zero, so only rows that test other settings
        // pass them.
        const auto row = [](const char* tag, const char* kind, qint64 value, const char* expected,
                            const char* thousand = ",", const char* decimal = ".",
                            bool leadingZero = true) {
            QTest::newRow(tag) << QString::fromUtf8(thousand) << QString::fromUtf8(decimal)
                               << leadingZero << QString::fromLatin1(kind) << value
                               << QString::fromUtf8(expected);
        };
        // "###,###,###,##0"
        row("grouped zero", "grouped", 0, "0");
        row("grouped three digits", "grouped", 999, "999");
        row("grouped thousand", "grouped", 1000, "1,000");
        row("grouped millions", "grouped", 1234567, "1,234,567");
        // 2147483647, the largest signed 32-bit value, needs four groups.
        row("grouped largest count", "grouped", 2147483647, "2,147,483,647");
        row("grouped German", "grouped", 1234567, "1.234.567", ".", ",");
        // "#0.00" of hundredths: no grouping.
        row("fixed zero", "fixed", 0, "0.00");
        row("fixed below one", "fixed", 13, "0.13");
        row("fixed whole", "fixed", 500, "5.00");
        row("fixed no grouping", "fixed", 123456, "1234.56");
        row("fixed decimal comma", "fixed", 123456, "1234,56", ".", ",");
        // Unlike FormatNumber, FormatFixed writes the 0 before the decimal separator even when
        // leadingZero is false.
        row("fixed keeps its zero", "fixed", 5, "0.05", ",", ".", false);
        // The regional default of two decimals.
        row("number", "number", 150, "1.50");
        row("number grouped", "number", 123450, "1,234.50");
        row("number German", "number", 123450, "1.234,50", ".", ",");
        row("number leading zero", "number", 45, "0.45");
        row("number without leading zero", "number", 45, ".45", ",", ".", false);
    }

    void formatsNumbers() {
        QFETCH(QString, thousand);
        QFETCH(QString, decimal);
        QFETCH(bool, leadingZero);
        QFETCH(QString, kind);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        RegionalFormat format;
        format.thousand = thousand;
        format.decimal = decimal;
        format.leadingZero = leadingZero;
        // Any kind other than grouped or fixed goes to FormatNumber.
        const QString got = kind == QLatin1String("grouped") ? format.FormatGrouped(value)
                            : kind == QLatin1String("fixed") ? format.FormatFixed(value)
                                                             : format.FormatNumber(value);
        QCOMPARE(got, expected);
    }

    void roundsAHalfAwayFromZero_data() {
        QTest::addColumn<quint64>("numerator");
        QTest::addColumn<quint64>("denominator");
        QTest::addColumn<qint64>("hundredths");
        // 131072 / 1048576 = 0.125, which is 12.5 hundredths and rounds half away from zero to 13.
        QTest::newRow("an eighth of a megabyte")
            << quint64(131072) << quint64(1048576) << qint64(13);
        QTest::newRow("three eighths") << quint64(393216) << quint64(1048576) << qint64(38);
        QTest::newRow("five megabytes") << quint64(5242880) << quint64(1048576) << qint64(500);
        // One below an eighth gives just under 12.5 hundredths, which rounds down to 12.
        QTest::newRow("just below a half") << quint64(131071) << quint64(1048576) << qint64(12);
        QTest::newRow("zero") << quint64(0) << quint64(1048576) << qint64(0);
        // As a double, 1.005 lies slightly below 1.005 and would round to 100. Given as integers,
        // the quotient is exactly 100.5 hundredths, so it rounds up to 101.
        QTest::newRow("1.005 seconds") << quint64(1005000000) << quint64(1000000000) << qint64(101);
        QTest::newRow("one") << quint64(1) << quint64(1) << qint64(100);
        // numerator × 100 here exceeds the 64-bit range. The exact quotient is 17166137695312.5,
        // and times 100 that is the expected 1716613769531250.
        QTest::newRow("no overflow")
            << quint64(18000000000000000000ull) << quint64(1048576) << qint64(1716613769531250);
    }

    void roundsAHalfAwayFromZero() {
        QFETCH(quint64, numerator);
        QFETCH(quint64, denominator);
        QFETCH(qint64, hundredths);
        QCOMPARE(RegionalFormat::Hundredths(numerator, denominator), hundredths);
    }
};

QTEST_MAIN(tst_RegionalFormat)
#include "tst_regionalformat.moc"
