// What a thread other than the caller's cost and how long the machine kept
// it waiting: its CPU time, and the time it was ready to run but waited for
// a core (the kernel's run delay). Where the machine's load would mislead a
// wall clock, these tell a receiver that was slow from one that was held up.
#ifndef THREAD_CLOCK_H
#define THREAD_CLOCK_H

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

class ThreadClock {
public:
    // Called on the thread to be measured; calls after the first change nothing.
    void capture()
    {
        std::call_once(once_, [this] {
            clockid_t clock;
            if (::pthread_getcpuclockid(::pthread_self(), &clock) == 0)
                clock_ = clock;
            tid_ = long(::syscall(SYS_gettid));
            known_ = true;
        });
    }
    bool known() const { return known_; }

    // Seconds of CPU the thread used so far; -1 when not known. Read while
    // the thread lives.
    double cpuSeconds() const
    {
        timespec t{};
        if (!known_ || ::clock_gettime(clock_, &t) != 0)
            return -1;
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    // Seconds the thread waited for a core so far; -1 when not known.
    double waitedSeconds() const
    {
        if (!known_)
            return -1;
        return waitedSecondsOf("/proc/self/task/" + std::to_string(tid_) + "/schedstat");
    }

    // The calling thread's own CPU time, in seconds.
    static double ownCpuSeconds()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    // The calling thread's own waiting for a core, in seconds; -1 when not known.
    static double ownWaitedSeconds() { return waitedSecondsOf("/proc/thread-self/schedstat"); }

private:
    static double waitedSecondsOf(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            return -1;
        unsigned long long running = 0, waiting = 0;
        const bool read = std::fscanf(f, "%llu %llu", &running, &waiting) == 2;
        std::fclose(f);
        return read ? double(waiting) / 1e9 : -1;
    }

    std::once_flag once_;
    std::atomic<bool> known_{false};
    clockid_t clock_ = CLOCK_THREAD_CPUTIME_ID;
    long tid_ = 0;
};

#endif
