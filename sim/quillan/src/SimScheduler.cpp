/*
 * Runs delayed jobs on one worker thread that the first schedule() call starts. Jobs sit in a
 * multimap ordered by due time, so the earliest job is at begin(). schedule() adds a job under
 * mutex_ and wakes run(). run() sleeps until the earliest due time, then takes that job out and
 * calls it with the lock released. cancelAll() also waits on idle_ until no job is running. The
 * destructor sets stopping_ so that run() leaves its loop, then joins the thread.
 */
#include "SimScheduler.h"

#include <vector>

namespace quillan {

SimScheduler& SimScheduler::instance()
{
    static SimScheduler scheduler;
    return scheduler;
}

SimScheduler::~SimScheduler()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

uint64_t SimScheduler::schedule(uint32_t delayMs, std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After shutdown begins, returns 0. Because of the pre-increment, tickets start at 1, so 0
    // never names a job.
    if (stopping_)
        return 0;
    uint64_t ticket = ++nextTicket_;
    jobs_.emplace(Clock::now() + std::chrono::milliseconds(delayMs), Job{ticket, std::move(job)});
    if (!thread_.joinable())
        thread_ = std::thread(&SimScheduler::run, this);
    wake_.notify_all();
    return ticket;
}

bool SimScheduler::cancel(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->second.ticket == ticket) {
            jobs_.erase(it);
            return true;
        }
    }
    return false;
}

void SimScheduler::cancelAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.clear();
    // A job that calls cancelAll() runs on the worker itself, where running_ stays true until the
    // job returns, so waiting there would never end.
    if (std::this_thread::get_id() != thread_.get_id())
        idle_.wait(lock, [this] { return !running_; });
}

void SimScheduler::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (jobs_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = jobs_.begin();
        if (Clock::now() < first->first) {
            // A copy: the wait reads its deadline again after waking, when a
            // cancel may have freed the job.
            const Clock::time_point due = first->first;
            wake_.wait_until(lock, due);
            continue;
        }
        std::function<void()> job = std::move(first->second.job);
        jobs_.erase(first);
        running_ = true;
        // With the lock released, a job may call schedule(), cancel() or cancelAll(). running_
        // tells cancelAll() that a job is still under way.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
}

} // namespace quillan
