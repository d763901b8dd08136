/*
 * Sends single ICMP echo requests over Linux sockets and reports their outcome as the IP status
 * codes and EchoReply record of the header. SendPing parses the dotted address, opens an
 * IcmpSocket (a ping socket, else a raw one), builds the request with EchoRequest and
 * InternetChecksum, and then polls until the deadline. Each datagram goes to ParseRaw or ParsePing
 * depending on the socket kind, and ICMP errors that reach the error queue go to ReadErrorQueue;
 * all of these reduce to a Received. g_sequence is shared by every call, so each request carries a
 * new sequence number and replies to earlier requests are passed over.
 */
#include "platform/machine/Module1.h"

#include "platform/text/Cp1252.h"

#include <QStringList>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Counts SocketsStartup calls not yet matched by a SocketsCleanup; it never drops below zero.
int g_startups = 0;
// The last sequence number used; SendPing increments it before use, so the first request carries
// 1, and after 65535 it wraps to 0.
quint16 g_sequence = 0;

// An ICMP socket closed when it goes out of scope. An unprivileged ping socket comes first; where
// the system refuses it (net.ipv4.ping_group_range), a raw socket serves when allowed.
class IcmpSocket {
public:
    IcmpSocket() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd >= 0) {
            const int on = 1;
            // ICMP errors about our request reach a ping socket only through its error queue.
            ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
            return;
        }
        // Reached only when the ping socket was refused; m_raw records the kind because raw
        // datagrams carry an IP header and other processes' traffic. If both attempts fail, m_fd
        // stays negative and isOpen() is false.
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        m_raw = m_fd >= 0;
    }
    ~IcmpSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool isRaw() const { return m_raw; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_raw = false;
};

// One's-complement sum of big-endian 16-bit words with the carries folded back, then inverted.
// Example: bytes 08 00 00 01 give 0x0800 + 0x0001 = 0x0801, so the checksum is 0xF7FE.
quint16 InternetChecksum(const QByteArray& data) {
    quint32 sum = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype i = 0;
    for (; i + 1 < data.size(); i += 2) sum += quint32(p[i] << 8 | p[i + 1]);
    // An odd last byte counts as the high half of a word whose low byte is zero.
    if (i < data.size()) sum += quint32(p[i] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum & 0xFFFF);
}

// The checksum bytes are still zero when the sum is taken, which the checksum requires; it is then
// written big-endian at offsets 2 and 3.
QByteArray EchoRequest(quint16 identifier, quint16 sequence, const QByteArray& payload) {
    QByteArray packet(8, '\0');
    packet[0] = char(ICMP_ECHO);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet += payload;
    const quint16 sum = InternetChecksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);
    return packet;
}

// Big-endian, matching the byte order that EchoRequest writes.
quint16 Read16(const unsigned char* p) {
    return quint16(p[0] << 8 | p[1]);
}

// The network-level codes share one status, and every code not listed here, the host codes
// included, falls to host unreachable.
qint32 UnreachableStatus(int code) {
    switch (code) {
        case ICMP_NET_UNREACH:
        case ICMP_NET_UNKNOWN:
        case ICMP_NET_ANO:
        case ICMP_NET_UNR_TOS:
            return IP_DEST_NET_UNREACHABLE;
        case ICMP_PROT_UNREACH:
            return IP_DEST_PROT_UNREACHABLE;
        case ICMP_PORT_UNREACH:
            return IP_DEST_PORT_UNREACHABLE;
        case ICMP_FRAG_NEEDED:
            return IP_PACKET_TOO_BIG;
        case ICMP_SR_FAILED:
            return IP_BAD_ROUTE;
        default:
            return IP_DEST_HOST_UNREACHABLE;
    }
}

// The status of an ICMP error message about our request; 0 for messages that are no answer
// (redirects and the like), which leave the request waiting.
qint32 ErrorStatus(int type, int code) {
    switch (type) {
        case ICMP_DEST_UNREACH:
            return UnreachableStatus(code);
        case ICMP_TIME_EXCEEDED:
            return code == ICMP_EXC_FRAGTIME ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
        case ICMP_PARAMETERPROB:
            return IP_PARAM_PROBLEM;
        case ICMP_SOURCE_QUENCH:
            return IP_SOURCE_QUENCH;
        default:
            return 0;
    }
}

// Maps the errno of a failed sendto; any error not listed here (EPERM, for one) gives
// IP_GENERAL_FAILURE.
qint32 SendErrorStatus(int error) {
    switch (error) {
        case ENETUNREACH:
            return IP_DEST_NET_UNREACHABLE;
        case EHOSTUNREACH:
            return IP_DEST_HOST_UNREACHABLE;
        case EMSGSIZE:
            return IP_PACKET_TOO_BIG;
        case ENOBUFS:
        case ENOMEM:
            return IP_NO_RESOURCES;
        default:
            return IP_GENERAL_FAILURE;
    }
}

// The result of one datagram or error-queue entry. Nothing means it was not about our request, so
// waiting goes on; from is in network byte order, and ttl is set only from a raw socket's IP
// header.
struct Received {
    enum Kind { Nothing, Reply, Error } kind = Nothing;
    qint32 status = 0;
    quint32 from = 0;
    quint8 ttl = 0;
    QByteArray data;
};

// One datagram from a raw socket: the IP header comes first, and every ICMP message of the host
// arrives, so only our own echo's reply (or an error quoting our request) is taken.
Received ParseRaw(const unsigned char* p, qsizetype n, quint32 target, quint16 id, quint16 seq) {
    Received r;
    if (n < 20) return r;
    // The low nibble of the first byte counts 32-bit words: 0x45 means a 20-byte header.
    const qsizetype ipLen = (p[0] & 0x0F) * 4;
    // The 8-byte ICMP header must follow in full before any of its fields are read.
    if (ipLen < 20 || n < ipLen + 8) return r;
    const unsigned char* icmp = p + ipLen;
    const int type = icmp[0];
    // The source address sits at offset 12 of the IP header and the TTL at offset 8.
    std::memcpy(&r.from, p + 12, 4);
    r.ttl = p[8];
    if (type == ICMP_ECHOREPLY) {
        // Replies from another host, to another identifier or to an earlier sequence number come
        // back as Nothing.
        if (r.from != target || Read16(icmp + 4) != id || Read16(icmp + 6) != seq) return r;
        r.kind = Received::Reply;
        r.data = QByteArray(reinterpret_cast<const char*>(icmp + 8), n - ipLen - 8);
        return r;
    }
    // An error quotes the IP header and the first 8 bytes of the request it is about.
    const unsigned char* inner = icmp + 8;
    const qsizetype innerAvail = n - ipLen - 8;
    // The quoted IP header and quoted ICMP header are bounds-checked in the same way as the outer
    // ones.
    if (innerAvail < 20) return r;
    const qsizetype innerIpLen = (inner[0] & 0x0F) * 4;
    if (innerIpLen < 20 || innerAvail < innerIpLen + 8) return r;
    quint32 innerDest = 0;
    // The quoted header's destination sits at offset 16; it must be our target.
    std::memcpy(&innerDest, inner + 16, 4);
    const unsigned char* innerIcmp = inner + innerIpLen;
    if (innerDest != target || innerIcmp[0] != ICMP_ECHO || Read16(innerIcmp + 4) != id ||
        Read16(innerIcmp + 6) != seq)
        return r;
    // from stays the sender of the error, which is usually a router and not the target.
    r.status = ErrorStatus(type, icmp[1]);
    if (r.status != 0) r.kind = Received::Error;
    return r;
}

// One datagram from a ping socket: no IP header, and the system hands over only the replies to
// this socket's identifier.
Received ParsePing(const unsigned char* p, qsizetype n, quint32 source, quint16 seq) {
    Received r;
    // Anything shorter than an ICMP header, any other type, or another sequence number is Nothing.
    if (n < 8 || p[0] != ICMP_ECHOREPLY || Read16(p + 6) != seq) return r;
    r.kind = Received::Reply;
    // The peer address comes from recvfrom, because a ping socket's datagram has no IP header to
    // read it from.
    r.from = source;
    r.data = QByteArray(reinterpret_cast<const char*>(p + 8), n - 8);
    return r;
}

// Takes one entry from the socket's error queue without blocking and reads only its IP_RECVERR
// control message. Errors of local origin, or a failed recvmsg, leave Nothing. from stays 0, so an
// error found here clears reply.Address.
Received ReadErrorQueue(int fd) {
    Received r;
    unsigned char data[576];
    char control[512];
    sockaddr_in offender{};
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &offender;
    msg.msg_namelen = sizeof offender;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return r;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err err{};
        std::memcpy(&err, CMSG_DATA(c), sizeof err);
        if (err.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        r.status = ErrorStatus(err.ee_type, err.ee_code);
        if (r.status != 0) r.kind = Received::Error;
    }
    return r;
}

}  // namespace

// There is nothing to start, so it always succeeds; it only raises the count that SocketsCleanup
// checks.
bool SocketsStartup() {
    ++g_startups;
    return true;
}

bool SocketsCleanup() {
    if (g_startups == 0) return false;
    --g_startups;
    return true;
}

// Works on the CP1252 bytes of the name, so a name that encodes to nothing resolves to nothing.
// Setting a socket type keeps getaddrinfo from listing each address once per type, and the first
// IPv4 entry wins.
QString ResolveHost(const QString& name) {
    const QByteArray host = Cp1252::encode(name);
    if (host.isEmpty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found) return {};
    QString text;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        // s_addr is in network order, so its first byte is the first dotted number.
        text = FormatDottedAddress(
            QByteArray(reinterpret_cast<const char*>(&sin->sin_addr.s_addr), 4));
        break;
    }
    ::freeaddrinfo(found);
    return text;
}

QString FormatDottedAddress(const QByteArray& bytes) {
    QStringList parts;
    for (qsizetype i = 0; i < 4; ++i)
        parts.append(QString::number(i < bytes.size() ? quint8(bytes[i]) : 0));
    return parts.join(u'.');
}

quint32 ParseDottedAddress(const QString& text) {
    const QByteArray bytes = Cp1252::encode(text);
    in_addr address{};
    // inet_aton also takes shorthand forms: "10.1" yields 10.0.0.1.
    if (bytes.isEmpty() || ::inet_aton(bytes.constData(), &address) == 0) return INADDR_NONE;
    return address.s_addr;
}

qint32 SendPing(const QString& address, const QString& payload, EchoReply& reply) {
    const quint32 target = ParseDottedAddress(address);
    if (target == INADDR_NONE) return IP_BAD_ADDRESS_FORMAT;

    IcmpSocket socket;
    if (!socket.isOpen()) {
        reply.Status = IP_GENERAL_FAILURE;
        return reply.Status;
    }
    // The low 16 bits of the process id; only a raw socket's replies are matched against it.
    const quint16 id = quint16(::getpid() & 0xFFFF);
    const quint16 seq = ++g_sequence;
    const QByteArray packet = EchoRequest(id, seq, Cp1252::encode(payload));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;

    using Clock = std::chrono::steady_clock;
    // The clock starts before sendto, so the round-trip time includes the send.
    const auto sent = Clock::now();
    const auto deadline = sent + std::chrono::milliseconds(EchoTimeoutMs);
    if (::sendto(socket.fd(), packet.constData(), size_t(packet.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        reply.Status = SendErrorStatus(errno);
        return reply.Status;
    }

    // 64 KiB holds the largest IP datagram, so no reply is cut short.
    static unsigned char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is measured again on every pass, so datagrams that are not ours never
        // stretch the wait past the deadline.
        if (left.count() <= 0) break;
        pollfd pfd{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left.count()));
        // An interrupted poll is retried with whatever time is left; any other poll failure ends
        // the wait as a timeout.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;

        Received got;
        // The error queue is checked first; that is where a ping socket's ICMP errors arrive.
        if (pfd.revents & POLLERR) {
            got = ReadErrorQueue(socket.fd());
        } else if (pfd.revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) continue;
            got = socket.isRaw() ? ParseRaw(buffer, n, target, id, seq)
                                 : ParsePing(buffer, n, from.sin_addr.s_addr, seq);
        }
        if (got.kind == Received::Nothing) continue;

        // An error writes only Address and Status; RoundTripTime, Ttl and Data keep the values of
        // an earlier request.
        reply.Address = got.from;
        reply.Status = got.status;
        if (got.kind == Received::Reply) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
            reply.Status = IP_SUCCESS;
            // Clamped, so a reply that comes in just at the deadline still reports at most
            // EchoTimeoutMs.
            reply.RoundTripTime = qint32(std::min<qint64>(elapsed.count(), EchoTimeoutMs));
            reply.Ttl = got.ttl;
            // Echoed data beyond the 250-byte Data field is dropped, and DataSize counts only what
            // was kept.
            const qsizetype kept = std::min<qsizetype>(got.data.size(), sizeof reply.Data);
            reply.DataSize = quint16(kept);
            std::memcpy(reply.Data, got.data.constData(), size_t(kept));
        }
        return reply.Status;
    }
    reply.Status = IP_REQ_TIMED_OUT;
    return reply.Status;
}

// A linear search of the table; a code not in it gets the default words, so 11010 gives "11010   [
// ip req timed out ]" and 5 gives "5   [ unknown  msg returned ]".
QString PingStatusText(qint32 code) {
    static const struct {
        qint32 code;
        const char* words;
    } table[] = {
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
    };
    const char* words = "unknown  msg returned";
    for (const auto& entry : table)
        if (entry.code == code) words = entry.words;
    return QString::number(code) + QStringLiteral("   [ ") + QLatin1String(words) +
           QStringLiteral(" ]");
}
