/*
 * Checks wildcard matching of semicolon-separated pattern lists in two forms: MatchSpec on a
 * QString, and a compiled WildcardList on UTF-8 bytes or a QStringView. Every matchesThePatterns
 * row runs through both forms, so each row pins down the two together. A further slot requires the
 * compiled list to agree with testing each element alone. TrimNull and QualifyPath get their own
 * data-driven rows.
 */
#include "platform/ApiText.h"
#include "platform/MatchSpec.h"

#include <QtTest>

#include <string>

namespace {

// Used as the spec in many rows. It contains an empty element (;;) and ends with fff*.tmp?, the
// only element that accepts one character after .tmp.
const QString Junk = QStringLiteral(
    "*.tmp;mscreate.dir;*.$$$;*.gid;*.shd;*.---;;*.001;*.002;*.~mp;~MSSETUP.T;~$*.DOC;*.wbk;*.~;"
    "~.*;~*.*;*.old;*.bkp;*.diz;*.syd;*.$*;*.fts;*.dmp;*.chk;*.bad;winzip.log;rbbad.cab;ff*.tmp;"
    "fff*.tmp?");

}  // namespace

class tst_MatchSpec : public QObject {
    Q_OBJECT

private slots:
    void matchesThePatterns_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("matches");
        const auto row = [](const char* tag, const QString& name, const QString& spec, bool m) {
            QTest::newRow(tag) << name << spec << m;
        };
        // Case is ignored; a pattern without wildcards is one exact name.
        row("exact upper", QStringLiteral("MSCREATE.DIR"), Junk, true);
        row("exact longer", QStringLiteral("mscreate.dirx"), Junk, false);
        row("exact prefixed", QStringLiteral("xwinzip.log"), Junk, false);
        row("exact mixed", QStringLiteral("WinZip.Log"), Junk, true);
        row("exact with tilde", QStringLiteral("~mssetup.t"), Junk, true);
        // "?" is exactly one character.
        row("question mark", QStringLiteral("fffa.tmpx"), Junk, true);
        row("question needs one", QStringLiteral("fffa.tmp"), Junk, true);  // through *.tmp
        // ff*.tmp has no trailing ?, so the extra x is left uncovered.
        row("no element for ffa.tmpx", QStringLiteral("ffa.tmpx"), Junk, false);
        row("question not two", QStringLiteral("fffa.tmpxy"), Junk, false);
        row("one char", QStringLiteral("abc"), QStringLiteral("a?c"), true);
        row("one char not none", QStringLiteral("ac"), QStringLiteral("a?c"), false);
        row("one char not two", QStringLiteral("abbc"), QStringLiteral("a?c"), false);
        // "*" is any run, none included.
        row("star empty run", QStringLiteral("a"), QStringLiteral("a*"), true);
        // Both ~.* and ~*.* require a dot, which ~abc lacks.
        row("star needs the dot", QStringLiteral("~abc"), Junk, false);
        row("tilde star dot", QStringLiteral("~abc.txt"), Junk, true);
        row("dollar after dot", QStringLiteral("report.$ab"), Junk, true);
        row("dollar not after dot", QStringLiteral("report$.ab"), Junk, false);
        row("office owner file", QStringLiteral("~$Report.doc"), Junk, true);
        // Matches *.tmp with the star taking nothing.
        row("extension only", QStringLiteral(".tmp"), Junk, true);
        row("extension in the middle", QStringLiteral("a.tmp.txt"), Junk, false);
        row("tilde extension", QStringLiteral("file.~"), Junk, true);
        row("stars in a row", QStringLiteral("xy.tmp"), QStringLiteral("**.tmp"), true);
        // A first try can let * stop before the first .tmp, which leaves z unmatched. The matcher
        // must back up so that * takes a.tmp, the second .tmp matches, and ? takes z.
        row("backtracking", QStringLiteral("a.tmp.tmpz"), QStringLiteral("*.tmp?"), true);
        row("not a backup", QStringLiteral("notes.bak"), Junk, false);
        // An empty element matches nothing, not even an empty name.
        row("empty element", QString(), QStringLiteral(";;"), false);
        row("empty spec", QStringLiteral("a"), QString(), false);
        // The empty first element is skipped; a* fails and b* matches.
        row("elements from the left", QStringLiteral("b.txt"), QStringLiteral(";a*;b*"), true);
        // Letters of Windows-1252 in either case.
        row("e acute", QStringLiteral("\u00c9COLE.TXT"), QStringLiteral("\u00e9cole.txt"), true);
        row("s caron", QStringLiteral("\u0160x"), QStringLiteral("\u0161?"), true);
        row("oe", QStringLiteral("\u0152uvre"), QStringLiteral("\u0153*"), true);
        row("z caron", QStringLiteral("\u017d"), QStringLiteral("\u017e"), true);
        row("y diaeresis", QStringLiteral("\u0178"), QStringLiteral("\u00ff"), true);
        // × and ÷ differ by the same offset as a letter case pair, but they are not letters.
        row("times is no letter", QStringLiteral("\u00d7"), QStringLiteral("\u00f7"), false);
        row("greek is not folded", QStringLiteral("\u03a9"), QStringLiteral("\u03c9"), false);
        // A character beyond the basic plane is one character.
        row("astral is one", QStringLiteral("\U0001F600.tmp"), QStringLiteral("?.tmp"), true);
    }

    void matchesThePatterns() {
        QFETCH(QString, name);
        QFETCH(QString, spec);
        QFETCH(bool, matches);
        QCOMPARE(MatchSpec(name, spec), matches);
        // The file system's names, in UTF-8, match the same way.
        const QByteArray utf8 = name.toUtf8();
        // The name's UTF-8 bytes go through WildcardList with the same spec.
        QCOMPARE(WildcardList(spec).matches(std::string_view(utf8.constData(), utf8.size())),
                 matches);
    }

    void nameIsUsedUpToItsFirstZero() {
        // Everything after the first zero is ignored: a.tmp matches *.tmp, and a.txt matches
        // nothing.
        QVERIFY(MatchSpec(QStringLiteral("a.tmp") + QChar(0) + QStringLiteral("x"), Junk));
        QVERIFY(!MatchSpec(QStringLiteral("a.txt") + QChar(0) + QStringLiteral(".tmp"), Junk));
    }

    void bytesThatAreNoCharacterCountAsOne() {
        const WildcardList list(QStringLiteral("?.tmp;x?y"));
        // A lone 0xff byte is not valid UTF-8 but still counts as one character for ?.
        QVERIFY(list.matches(std::string_view("\xff.tmp")));
        QVERIFY(list.matches(std::string_view("x\xc3y")));             // a lone lead byte
        QVERIFY(!list.matches(std::string_view("\xc3\xa9\xff.tmp")));  // two characters
        QVERIFY(list.matches(std::string_view("\xc3\xa9.tmp")));       // é is one
        // Case folding also works across the two forms: É in the pattern matches é in UTF-8 bytes.
        QVERIFY(
            WildcardList(QStringLiteral("\u00c9.TXT")).matches(std::string_view("\xc3\xa9.txt")));
    }

    void compiledListAgreesWithEveryElementAlone() {
        // A name matches the whole list exactly when it matches one of its elements by itself:
        // the compiled list may sort its elements, but must not lose or add a match.
        const QStringList elements = Junk.split(QLatin1Char(';'));
        const WildcardList list(Junk);
        // 12 stems times 21 tails give 252 names, each compared against the element-by-element
        // result.
        const char* stems[] = {"",   "a",        "ff",     "fff",      "~",     "~$",
                               "x.", "mscreate", "winzip", "~MSSETUP", "rbbad", "A.B"};
        const char* tails[] = {"",     ".tmp", ".TMP", ".tmpx", ".dir", ".$$$", ".$",
                               ".---", ".001", ".~mp", ".T",    ".DOC", ".doc", ".~",
                               ".OLD", ".log", ".cab", "x",     ".gid", ".chk", ".bad"};
        int matched = 0;
        for (const char* stem : stems) {
            for (const char* tail : tails) {
                const QString name = QString::fromLatin1(stem) + QString::fromLatin1(tail);
                bool any = false;
                for (const QString& element : elements)
                    any = any || (!element.isEmpty() && WildcardList(element).matches(name));
                QCOMPARE(list.matches(QStringView(name)), any);
                matched += any;
            }
        }
        // Ensures the names exercise matches, not only misses.
        QVERIFY(matched > 20);
    }

    void trimNullAndQualifyPath_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString zero(1, QChar(0));
        QTest::newRow("trim at first zero")
            << "TrimNull" << QStringLiteral("ab") + zero + QStringLiteral("c") + zero
            << QStringLiteral("ab");
        QTest::newRow("trim without zero")
            << "TrimNull" << QStringLiteral("abc") << QStringLiteral("abc");
        // A string of nothing but zeros trims to empty.
        QTest::newRow("trim all zeros") << "TrimNull" << QString(254, QChar(0)) << QString();
        QTest::newRow("qualify adds")
            << "QualifyPath" << QStringLiteral("c:") << QStringLiteral("c:\\");
        QTest::newRow("qualify keeps")
            << "QualifyPath" << QStringLiteral("c:\\windows\\") << QStringLiteral("c:\\windows\\");
        // QualifyPath appends a backslash only when one is missing, so empty input becomes a lone
        // backslash.
        QTest::newRow("qualify empty") << "QualifyPath" << QString() << QStringLiteral("\\");
    }

    void trimNullAndQualifyPath() {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Any function name other than TrimNull selects QualifyPath.
        QCOMPARE(function == QLatin1String("TrimNull") ? TrimNull(input) : QualifyPath(input),
                 expected);
    }
};

QTEST_MAIN(tst_MatchSpec)
#include "tst_matchspec.moc"
