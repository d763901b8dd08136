/*
 * Checks the ping helpers from Module1.h: the binary layout of EchoReply, the text built for each
 * status code, conversion between four address bytes and dotted text, host name resolution, and
 * SendPing itself. Each *_data slot fills a row table, and Qt Test feeds it row by row to the slot
 * of the same name through QFETCH. The live ping test calls SocketsStartup before SendPing and
 * SocketsCleanup after it. It is skipped where IcmpAvailable reports that no ICMP socket can be
 * made. In the failure tests, an empty address leaves the reply record untouched, and a socket
 * that cannot be opened sets only its Status.
 */
#include "platform/machine/Module1.h"
#include "support/core/IcmpAvailable.h"

#include <QtTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

class TestModule1 : public QObject {
    Q_OBJECT
private slots:
    void echoReplyHasTheSystemLayout();
    void pingStatusText_data();
    void pingStatusText();
    void formatDottedAddress_data();
    void formatDottedAddress();
    void parseDottedAddress_data();
    void parseDottedAddress();
    void resolvesNumericAndLocalNames();
    void pingsLoopback();
    void unresolvableNameSendsNothing();
    void noIcmpSocketIsAGeneralFailure();
    void cleanupWithoutStartupFails();
};

// Fixes the size and each checked field offset, so adding, moving or resizing a field, or a change
// in packing, fails here before any code reads a reply through this layout.
void TestModule1::echoReplyHasTheSystemLayout() {
    QCOMPARE(sizeof(EchoReply), std::size_t(278));
    QCOMPARE(offsetof(EchoReply, Status), std::size_t(4));
    QCOMPARE(offsetof(EchoReply, RoundTripTime), std::size_t(8));
    QCOMPARE(offsetof(EchoReply, DataSize), std::size_t(12));
    QCOMPARE(offsetof(EchoReply, DataPointer), std::size_t(16));
    QCOMPARE(offsetof(EchoReply, Ttl), std::size_t(20));
    QCOMPARE(offsetof(EchoReply, OptionsData), std::size_t(24));
    QCOMPARE(offsetof(EchoReply, Data), std::size_t(28));
}

// Besides the known codes, 5, -2, 11000 and 11024 sit just outside or between the known runs
// (11000 and 11024 are one below and one above 11001 to 11023), and each must fall back to the
// shared unknown text.
void TestModule1::pingStatusText_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    const QList<QPair<int, const char*>> table = {
        {0, "ip success"},
        {-1, "inet_addr: bad IP format"},
        {2000, "ping timeout"},
        {11001, "ip buf too_small"},
        {11002, "ip dest net unreachable"},
        {11003, "ip dest host unreachable"},
        {11004, "ip dest prot unreachable"},
        {11005, "ip dest port unreachable"},
        {11006, "ip no resources"},
        {11007, "ip bad option"},
        {11008, "ip hw_error"},
        {11009, "ip packet too_big"},
        {11010, "ip req timed out"},
        {11011, "ip bad req"},
        {11012, "ip bad route"},
        {11013, "ip ttl expired transit"},
        {11014, "ip ttl expired reassem"},
        {11015, "ip param_problem"},
        {11016, "ip source quench"},
        {11017, "ip option too_big"},
        {11018, "ip bad destination"},
        {11019, "ip addr deleted"},
        {11020, "ip spec mtu change"},
        {11021, "ip mtu_change"},
        {11022, "ip unload"},
        {11023, "ip addr added"},
        {11050, "ip general failure"},
        {11255, "ip pending"},
        {5, "unknown  msg returned"},
        {-2, "unknown  msg returned"},
        {11024, "unknown  msg returned"},
        {11000, "unknown  msg returned"},
    };
    // Rows are named by their code, so a failing row is reported as, for example, "11050".
    for (const auto& [code, words] : table)
        QTest::addRow("%d", code) << code << QString::fromLatin1(words);
}

// The text is the decimal code, three spaces, then the words in brackets: 11050 gives "11050   [
// ip general failure ]", and a negative code keeps its sign, as in "-1   [ inet_addr: bad IP
// format ]".
void TestModule1::pingStatusText() {
    QFETCH(int, code);
    QFETCH(QString, words);
    QCOMPARE(PingStatusText(code),
             QString::number(code) + QStringLiteral("   [ ") + words + QStringLiteral(" ]"));
}

void TestModule1::formatDottedAddress_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Each row lists the address bytes first byte first, and a zero byte must still print as "0"
    // rather than be dropped.
    QTest::newRow("documentation") << QByteArray("\xC0\x00\x02\x01", 4) << "192.0.2.1";
    QTest::newRow("zeros kept") << QByteArray("\x0A\x00\x00\x00", 4) << "10.0.0.0";
    QTest::newRow("all set") << QByteArray("\xFF\xFF\xFF\xFF", 4) << "255.255.255.255";
    QTest::newRow("loopback") << QByteArray("\x7F\x00\x00\x01", 4) << "127.0.0.1";
}

void TestModule1::formatDottedAddress() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatDottedAddress(bytes), text);
}

void TestModule1::parseDottedAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");  // empty: rejected
    QTest::newRow("dotted") << "192.0.2.1" << QByteArray("\xC0\x00\x02\x01", 4);
    QTest::newRow("loopback") << "127.0.0.1" << QByteArray("\x7F\x00\x00\x01", 4);
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("host name") << "www.example.com" << QByteArray();
    QTest::newRow("byte too large") << "192.0.2.256" << QByteArray();
}

void TestModule1::parseDottedAddress() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const quint32 address = ParseDottedAddress(text);
    // A rejected text yields all ones. Otherwise the quint32's own memory, read byte by byte, must
    // equal the expected bytes, so the first dotted number lands at the lowest address whatever
    // the host byte order.
    if (bytes.isEmpty()) {
        QCOMPARE(address, 0xFFFFFFFFu);
    } else {
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&address), 4), bytes);
    }
}

// A dotted numeric name comes back unchanged, and an empty name resolves to an empty string.
void TestModule1::resolvesNumericAndLocalNames() {
    QCOMPARE(ResolveHost(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    QCOMPARE(ResolveHost(QString()), QString());
}

void TestModule1::pingsLoopback() {
    if (!IcmpAvailable()) QSKIP("this machine allows neither a ping socket nor a raw socket");
    QVERIFY(SocketsStartup());
    EchoReply reply;
    reply.RoundTripTime = 4321;
    const QString payload(32, u'A');
    // Success shows as 0 both in the return value and in reply.Status. The reply must echo exactly
    // the 32 payload bytes and name the loopback address as its source.
    QCOMPARE(SendPing(QStringLiteral("127.0.0.1"), payload, reply), 0);
    QCOMPARE(reply.Status, 0);
    QVERIFY(reply.RoundTripTime >= 0 && reply.RoundTripTime <= EchoTimeoutMs);
    QCOMPARE(reply.DataSize, quint16(32));
    QCOMPARE(QByteArray(reply.Data, 32), payload.toLatin1());
    QCOMPARE(FormatDottedAddress(QByteArray(reinterpret_cast<const char*>(&reply.Address), 4)),
             QStringLiteral("127.0.0.1"));

    // The same record is reused with a 9-byte payload, so DataSize and Data must describe the new
    // reply and not the 32 bytes left by the first one.
    QCOMPARE(SendPing(QStringLiteral("127.0.0.1"), QStringLiteral("largeping"), reply), 0);
    QCOMPARE(reply.DataSize, quint16(9));
    QCOMPARE(QByteArray(reply.Data, 9), QByteArray("largeping"));
    // This cleanup pairs with the startup at the top of the slot.
    QVERIFY(SocketsCleanup());
}

void TestModule1::unresolvableNameSendsNothing() {
    const QString address = ResolveHost(QStringLiteral("no-such-host.invalid"));
    QCOMPARE(address, QString());
    EchoReply reply;
    // Status and RoundTripTime are preset to marker values, so the checks below can tell whether
    // SendPing wrote to the record.
    reply.Status = 0;
    reply.RoundTripTime = 55;
    // The unresolved name arrives as an empty string, which SendPing rejects with -1.
    const qint32 status = SendPing(address, QString(32, u'A'), reply);
    QCOMPARE(status, -1);
    QCOMPARE(PingStatusText(status), QStringLiteral("-1   [ inet_addr: bad IP format ]"));
    // Nothing was sent, so the record keeps what the previous request left.
    QCOMPARE(reply.Status, 0);
    QCOMPARE(reply.RoundTripTime, 55);
}

void TestModule1::noIcmpSocketIsAGeneralFailure() {
    // With the descriptor limit at the next free descriptor, no socket can be opened.
    const int next = ::open("/dev/null", O_RDONLY);
    QVERIFY(next >= 0);
    ::close(next);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // Only the soft limit is lowered, and the hard limit stays, so the old soft limit can be put
    // back.
    tight.rlim_cur = rlim_t(next);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    EchoReply reply;
    reply.RoundTripTime = 33;
    // The limit is restored right after the call and before any QCOMPARE. A failing QCOMPARE
    // returns from the slot, which would leave every later test unable to open files.
    const qint32 status = SendPing(QStringLiteral("127.0.0.1"), QString(32, u'A'), reply);
    ::setrlimit(RLIMIT_NOFILE, &old);

    // A socket that cannot be opened gives 11050 both as the result and in reply.Status, while
    // RoundTripTime keeps its marker 33.
    QCOMPARE(status, 11050);
    QCOMPARE(reply.Status, 11050);
    QCOMPARE(PingStatusText(status), QStringLiteral("11050   [ ip general failure ]"));
    QCOMPARE(reply.RoundTripTime, 33);
}

// SocketsCleanup returns false once every SocketsStartup has been undone, so the two calls must
// come in pairs.
void TestModule1::cleanupWithoutStartupFails() {
    QVERIFY(SocketsStartup());
    QVERIFY(SocketsCleanup());
    QVERIFY(!SocketsCleanup());
}

QTEST_MAIN(TestModule1)
#include "tst_module1.moc"
