#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The reply record of one ICMP echo request: the system's echo-reply layout followed by room for
// the echoed data, 278 bytes without padding. The caller keeps one record across the requests of
// a run; SendPing fills it in and never clears it.
#pragma pack(push, 1)
struct EchoReply {
    quint32 Address = 0;  // replying host, network byte order
    qint32 Status = 0;
    qint32 RoundTripTime = 0;  // milliseconds
    quint16 DataSize = 0;
    quint16 Reserved = 0;
    quint32 DataPointer = 0;
    quint8 Ttl = 0;
    quint8 Tos = 0;
    quint8 Flags = 0;
    quint8 OptionsSize = 0;
    quint32 OptionsData = 0;
    char Data[250] = {};
};
#pragma pack(pop)
static_assert(sizeof(EchoReply) == 278);

// IP status codes of the echo facility.
enum IpStatus : qint32 {
    IP_SUCCESS = 0,
    IP_BAD_ADDRESS_FORMAT = -1,
    IP_DEST_NET_UNREACHABLE = 11002,
    IP_DEST_HOST_UNREACHABLE = 11003,
    IP_DEST_PROT_UNREACHABLE = 11004,
    IP_DEST_PORT_UNREACHABLE = 11005,
    IP_NO_RESOURCES = 11006,
    IP_PACKET_TOO_BIG = 11009,
    IP_REQ_TIMED_OUT = 11010,
    IP_BAD_ROUTE = 11012,
    IP_TTL_EXPIRED_TRANSIT = 11013,
    IP_TTL_EXPIRED_REASSEM = 11014,
    IP_PARAM_PROBLEM = 11015,
    IP_SOURCE_QUENCH = 11016,
    IP_GENERAL_FAILURE = 11050,
};

// How long one echo request waits for its reply; a later reply is a timeout.
constexpr int EchoTimeoutMs = 2000;

// The sockets library has nothing to start on Linux; the pair still keeps its contract: a
// clean-up without a matching start-up fails.
bool SocketsStartup();
bool SocketsCleanup();

// The host's first IPv4 address as dotted-decimal text; empty when the name does not resolve.
QString ResolveHost(const QString& name);
// The four address bytes in network order as dotted-decimal text ("192.0.2.1").
QString FormatDottedAddress(const QByteArray& bytes);
// The dotted-address parser: the address in network byte order, or 0xFFFFFFFF ("no address")
// for text it rejects, the empty text included.
quint32 ParseDottedAddress(const QString& text);

// Sends one ICMP echo request with the payload's single-byte characters and waits up to
// EchoTimeoutMs for the reply; returns the status written into reply.Status. -1 for an address
// the parser rejects (nothing sent, reply untouched); IP_GENERAL_FAILURE when no ICMP socket can
// be opened or the request cannot be sent.
qint32 SendPing(const QString& address, const QString& payload, EchoReply& reply);

// "0   [ ip success ]": the code, three blanks, and the words for the code in brackets.
QString PingStatusText(qint32 code);
