#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Whether this machine lets us open any ICMP socket at all (a ping socket or, as root, a raw
// one); tests that send real echoes skip without one.
inline bool IcmpAvailable() {
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}
