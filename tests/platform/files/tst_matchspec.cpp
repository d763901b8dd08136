/*
 * Tests MatchSpec, which matches a name against a semicolon-separated list of wildcard patterns,
 * and WildcardList, which compiles such a list once and matches QString views or UTF-8 bytes.
 * Fixed rows pin down case folding, the meaning of star and question mark, empty elements and
 * characters beyond the basic plane. A seeded random run compares both against Reference, a plain
 * recursive matcher, and a grid of names checks the compiled list against its elements taken one
 * by one. TrimNull and QualifyPath get a table of their own.
 */
#include "platform/files/MatchSpec.h"
#include "platform/text/ApiText.h"

#include <QtTest>

#include <string>

namespace {

// The list used by most rows; it holds one empty element between two semicolons.
const QString Junk = QStringLiteral(
    "*.tmp;mscreate.dir;*.$$$;*.gid;*.shd;*.---;;*.001;*.002;*.~mp;~MSSETUP.T;~$*.DOC;*.wbk;*.~;"
    "~.*;~*.*;*.old;*.bkp;*.diz;*.syd;*.$*;*.fts;*.dmp;*.chk;*.bad;winzip.log;rbbad.cab;ff*.tmp;"
    "fff*.tmp?");

// The rules said plainly, as a reference: case folded by QChar for the letters of Windows-1252
// that have both cases there, one star any run, one question mark one character.
bool Reference(const QList<uint>& name, const QList<uint>& pattern) {
    // pairs holds each capital directly before its small letter: a capital found at an even index
    // maps to the character after it, and anything else is returned unchanged, so É becomes é
    // while é and × stay as they are.
    const auto fold = [](uint c) {
        static const QString pairs = QStringLiteral(
            "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz\u00c0\u00e0\u00c9\u00e9"
            "\u00de\u00fe\u0160\u0161\u0152\u0153\u017d\u017e\u0178\u00ff");
        const qsizetype at = pairs.indexOf(QChar(char16_t(c)));
        return at >= 0 && at % 2 == 0 ? uint(pairs.at(at + 1).unicode()) : c;
    };
    // An exhausted pattern matches only an exhausted name.
    if (pattern.isEmpty()) return name.isEmpty();
    // A star tries every split, from taking nothing to taking the whole rest: with name ab and
    // pattern *b, skip 0 fails and skip 1 matches.
    if (pattern.front() == '*')
        for (qsizetype skip = 0; skip <= name.size(); ++skip)
            if (Reference(name.mid(skip), pattern.mid(1))) return true;
    // No split worked.
    if (pattern.front() == '*') return false;
    if (name.isEmpty()) return false;
    // A question mark takes any one code point; any other character must be equal after folding.
    if (pattern.front() != '?' && fold(pattern.front()) != fold(name.front())) return false;
    return Reference(name.mid(1), pattern.mid(1));
}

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
        // ff*.tmp fails on the trailing x, and fff*.tmp? fails on the missing third f.
        row("no element for ffa.tmpx", QStringLiteral("ffa.tmpx"), Junk, false);
        row("question not two", QStringLiteral("fffa.tmpxy"), Junk, false);
        row("one char", QStringLiteral("abc"), QStringLiteral("a?c"), true);
        row("one char not none", QStringLiteral("ac"), QStringLiteral("a?c"), false);
        row("one char not two", QStringLiteral("abbc"), QStringLiteral("a?c"), false);
        // "*" is any run, none included.
        row("star empty run", QStringLiteral("a"), QStringLiteral("a*"), true);
        // ~.* and ~*.* both need a dot after the tilde.
        row("star needs the dot", QStringLiteral("~abc"), Junk, false);
        row("tilde star dot", QStringLiteral("~abc.txt"), Junk, true);
        row("dollar after dot", QStringLiteral("report.$ab"), Junk, true);
        row("dollar not after dot", QStringLiteral("report$.ab"), Junk, false);
        row("office owner file", QStringLiteral("~$Report.doc"), Junk, true);
        // *.tmp lets the star match nothing.
        row("extension only", QStringLiteral(".tmp"), Junk, true);
        row("extension in the middle", QStringLiteral("a.tmp.txt"), Junk, false);
        row("tilde extension", QStringLiteral("file.~"), Junk, true);
        row("stars in a row", QStringLiteral("xy.tmp"), QStringLiteral("**.tmp"), true);
        // The star first stops before the first .tmp, leaving .tmpz for .tmp? to fail on, so it
        // must grow to a.tmp.
        row("backtracking", QStringLiteral("a.tmp.tmpz"), QStringLiteral("*.tmp?"), true);
        // The list has *.bkp, not *.bak.
        row("not a backup", QStringLiteral("notes.bak"), Junk, false);
        // An empty element matches nothing, not even an empty name.
        row("empty element", QString(), QStringLiteral(";;"), false);
        row("empty spec", QStringLiteral("a"), QString(), false);
        // The empty first element is skipped, and the next element that matches decides.
        row("elements from the left", QStringLiteral("b.txt"), QStringLiteral(";a*;b*"), true);
        // Letters of Windows-1252 in either case.
        row("e acute", QStringLiteral("\u00c9COLE.TXT"), QStringLiteral("\u00e9cole.txt"), true);
        row("s caron", QStringLiteral("\u0160x"), QStringLiteral("\u0161?"), true);
        row("oe", QStringLiteral("\u0152uvre"), QStringLiteral("\u0153*"), true);
        row("z caron", QStringLiteral("\u017d"), QStringLiteral("\u017e"), true);
        row("y diaeresis", QStringLiteral("\u0178"), QStringLiteral("\u00ff"), true);
        // × and ÷ lie as far apart as a case pair but are not letters, so they stay distinct.
        row("times is no letter", QStringLiteral("\u00d7"), QStringLiteral("\u00f7"), false);
        row("greek is not folded", QStringLiteral("\u03a9"), QStringLiteral("\u03c9"), false);
        // A character beyond the basic plane is one character.
        row("astral is one", QStringLiteral("\U0001F600.tmp"), QStringLiteral("?.tmp"), true);
    }

    void matchesThePatterns() {
        QFETCH(QString, name);
        QFETCH(QString, spec);
        QFETCH(bool, matches);
        // The same row through the QString entry point.
        QCOMPARE(MatchSpec(name, spec), matches);
        // The file system's names, in UTF-8, match the same way.
        const QByteArray utf8 = name.toUtf8();
        // WildcardList gets the raw bytes, so in the astral row ? must take all four UTF-8 bytes
        // of one character.
        QCOMPARE(WildcardList(spec).matches(std::string_view(utf8.constData(), utf8.size())),
                 matches);
    }

    void agreesWithThePlainRules() {
        // Names and patterns over a small alphabet, so that near misses are common. Half the
        // patterns are made from the name itself (letters in the other case, a "?" or a "*" for
        // some, one letter changed), so that matches are common too; a list of two elements
        // matches when either does.
        const QString alphabet = QStringLiteral("aAbT.~$f\u00e9\u00c9\u0160\u0161\u00de");
        // Stars and question marks appear twice, so wildcards are drawn more often than any single
        // letter.
        const QString wild = alphabet + QStringLiteral("**??");
        quint32 seed = 1998;
        const auto next = [&](quint32 bound) {
            // A linear congruential step wrapping mod 2^32; the low 8 bits are dropped because
            // their period is short, then the result is taken mod bound.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        const auto randomPattern = [&] {
            QString pattern;
            // Patterns of one to six characters.
            for (quint32 i = next(6) + 1; i > 0; --i) pattern += wild.at(next(wild.size()));
            return pattern;
        };
        const auto patternFrom = [&](const QString& name) {
            QString pattern;
            for (const QChar c : name) {
                // Per character: 2 of 8 keep it, 2 flip its case, and one each turns it into ?, *,
                // nothing or a random letter.
                switch (next(8)) {
                    case 0:
                        pattern += QLatin1Char('?');
                        break;
                    case 1:
                        pattern += QLatin1Char('*');
                        break;
                    case 2:
                        break;  // swallowed by a star before it, or a near miss
                    case 3:
                        pattern += alphabet.at(next(alphabet.size()));
                        break;
                    case 4:
                    case 5:
                        pattern += c.isUpper() ? c.toLower() : c.toUpper();
                        break;
                    default:
                        pattern += c;
                }
            }
            // An empty name gives an empty pattern, which as an element would match nothing, so *
            // is used instead.
            return pattern.isEmpty() ? QStringLiteral("*") : pattern;
        };
        int matched = 0;
        for (int round = 0; round < 6000; ++round) {
            QString name;
            // Names of zero to six characters.
            for (quint32 i = next(7); i > 0; --i) name += alphabet.at(next(alphabet.size()));
            const QString first = next(2) ? patternFrom(name) : randomPattern();
            // A second element in about a third of the rounds.
            const QString second = next(3) == 0 ? patternFrom(name) : QString();
            const QString spec = second.isEmpty() ? first : first + QLatin1Char(';') + second;
            // A list matches when either element does, and Reference checks each element alone.
            const bool expected = Reference(name.toUcs4(), first.toUcs4()) ||
                                  (!second.isEmpty() && Reference(name.toUcs4(), second.toUcs4()));
            const QByteArray utf8 = name.toUtf8();
            // Both entry points must agree with Reference; on failure the message shows the name
            // and the list.
            QVERIFY2(MatchSpec(name, spec) == expected,
                     qPrintable(QStringLiteral("%1 against %2").arg(name, spec)));
            QVERIFY2(WildcardList(spec).matches(
                         std::string_view(utf8.constData(), size_t(utf8.size()))) == expected,
                     qPrintable(QStringLiteral("%1 against %2 in UTF-8").arg(name, spec)));
            matched += expected;
        }
        // Both answers are common, so either kind of fault shows.
        QVERIFY2(matched > 1000 && matched < 5000, qPrintable(QString::number(matched)));
    }

    void nameIsUsedUpToItsFirstZero() {
        // a.tmp, a zero and x matches *.tmp because matching stops at the zero; a.txt followed by
        // a zero and .tmp does not, since the .tmp after the zero is ignored.
        QVERIFY(MatchSpec(QStringLiteral("a.tmp") + QChar(0) + QStringLiteral("x"), Junk));
        QVERIFY(!MatchSpec(QStringLiteral("a.txt") + QChar(0) + QStringLiteral(".tmp"), Junk));
    }

    void bytesThatAreNoCharacterCountAsOne() {
        const WildcardList list(QStringLiteral("?.tmp;x?y"));
        // 0xff is no UTF-8 lead byte and counts as one character for ?.
        QVERIFY(list.matches(std::string_view("\xff.tmp")));
        QVERIFY(list.matches(std::string_view("x\xc3y")));             // a lone lead byte
        QVERIFY(!list.matches(std::string_view("\xc3\xa9\xff.tmp")));  // two characters
        QVERIFY(list.matches(std::string_view("\xc3\xa9.tmp")));       // é is one
        // Folding works on decoded characters: É in the pattern matches the two-byte é in the
        // name.
        QVERIFY(
            WildcardList(QStringLiteral("\u00c9.TXT")).matches(std::string_view("\xc3\xa9.txt")));
    }

    void compiledListAgreesWithEveryElementAlone() {
        // A name matches the whole list exactly when it matches one of its elements by itself:
        // the compiled list may sort its elements, but must not lose or add a match.
        const QStringList elements = Junk.split(QLatin1Char(';'));
        const WildcardList list(Junk);
        // 12 stems by 21 tails give 252 names, and each is compared with the OR over
        // single-element lists.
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
                // The whole compiled list must give the same answer.
                QCOMPARE(list.matches(QStringView(name)), any);
                matched += any;
            }
        }
        // Enough hits that a lost match would show.
        QVERIFY(matched > 20);
    }

    void trimNullAndQualifyPath_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // A string of one zero character, used to build inputs that contain zeros.
        const QString zero(1, QChar(0));
        QTest::newRow("trim at first zero")
            << "TrimNull" << QStringLiteral("ab") + zero + QStringLiteral("c") + zero
            << QStringLiteral("ab");
        QTest::newRow("trim without zero")
            << "TrimNull" << QStringLiteral("abc") << QStringLiteral("abc");
        // 254 zeros trim to an empty string.
        QTest::newRow("trim all zeros") << "TrimNull" << QString(254, QChar(0)) << QString();
        // QualifyPath appends a backslash unless the path already ends in one, so an empty path
        // becomes a lone backslash.
        QTest::newRow("qualify adds")
            << "QualifyPath" << QStringLiteral("c:") << QStringLiteral("c:\\");
        QTest::newRow("qualify keeps")
            << "QualifyPath" << QStringLiteral("c:\\windows\\") << QStringLiteral("c:\\windows\\");
        QTest::newRow("qualify empty") << "QualifyPath" << QString() << QStringLiteral("\\");
    }

    void trimNullAndQualifyPath() {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The function column picks which of the two functions is called.
        QCOMPARE(function == QLatin1String("TrimNull") ? TrimNull(input) : QualifyPath(input),
                 expected);
    }
};

QTEST_MAIN(tst_MatchSpec)
#include "tst_matchspec.moc"
