#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

// The folders still to be read in one walk, shared by its threads. Newest first, so that the
// walk goes depth first and its results settle in the order they are reported. A job taken
// with pop() is given back with finish(), together with the jobs it found; the walk is over
// when no job waits and none is running.
template <class Job>
class WorkStack {
public:
    // Adds jobs so that the first of them is taken first.
    void push(std::vector<Job>& jobs) {
        if (jobs.empty()) return;
        {
            std::lock_guard lock(m_mutex);
            add(jobs);
        }
        m_ready.notify_all();
    }

    // Waits for a job; nothing when the walk is over or stopped.
    std::optional<Job> pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_stopped || !m_jobs.empty() || m_pending == 0; });
        if (m_stopped || m_jobs.empty()) return std::nullopt;
        Job job = std::move(m_jobs.back());
        m_jobs.pop_back();
        return job;
    }

    // A job taken by pop() is done and found these further jobs; true when it was the last
    // job of the walk.
    bool finish(std::vector<Job>& found) {
        const bool added = !found.empty();
        bool over = false;
        {
            std::lock_guard lock(m_mutex);
            add(found);
            over = --m_pending == 0;
        }
        if (over || added) m_ready.notify_all();
        return over;
    }

    // Drops the waiting jobs; the running ones end as they are.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_jobs.clear();
        }
        m_ready.notify_all();
    }

private:
    void add(std::vector<Job>& jobs) {
        m_pending += jobs.size();
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) m_jobs.push_back(std::move(*it));
        jobs.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<Job> m_jobs;
    std::size_t m_pending = 0;
    bool m_stopped = false;
};

// How many threads a walk uses: the processor cores this process may run on.
int WalkThreadCount();
