#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Permission checks as an ordinary user meets them, while the object lives: root's rights to
// read, search and write any file are set aside for the calling thread and the threads it
// starts meanwhile. Tests of unreadable folders and unwritable files run as root in CI.
class WithoutFileRights {
public:
    WithoutFileRights() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileRights() {
        if (m_lowered) syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
