/*
 * Runs the simulated camera on the master side of a pseudo-terminal pair. The constructor opens
 * the pair in raw mode at 9600 baud and starts a worker thread. The worker reads bytes from the
 * master, cuts them into frames, and hands each frame to the GenCP device with the line rate the
 * host set on the slave. It then writes the answer back, or queues it while answers are held. The
 * destructor stops and joins the thread before closing both descriptors.
 */
#include "ClSerialSim.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace clsim {

PtyCamera::PtyCamera(CameraConfig config) : m_device(std::move(config))
{
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    // If this fails, both descriptors are -1, so ok() reports false and no worker thread is
    // started.
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // The master is non-blocking so reads and writes return at once and the worker can keep
    // checking m_stop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = name;
    m_thread = std::thread([this] { run(); });
}

PtyCamera::~PtyCamera()
{
    // The worker sees m_stop within one 20 ms poll or 5 ms delay step, so join returns promptly.
    // The descriptors are closed only after the worker has gone.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
}

// Only sets the flag. Bytes still arrive, but the run loop drops them, and queued answers are no
// longer written.
void PtyCamera::unplug() { m_unplugged = true; }

void PtyCamera::holdAnswers()
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    m_holding = true;
}

void PtyCamera::releaseAnswers()
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    // Does not flush by itself. The worker sends the queue at the start of its next loop pass,
    // within about 20 ms.
    m_holding = false;
}

void PtyCamera::run()
{
    FrameSplitter splitter;
    std::uint8_t buffer[512];
    // Retries after a zero write, EAGAIN or EINTR, waiting up to 20 ms for room. Any other error
    // abandons the rest of this answer.
    auto writeAll = [this](const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size() && !m_stop) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += std::size_t(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pollfd p{m_master, POLLOUT, 0};
                poll(&p, 1, 20);
            }
        }
    };
    // Held answers go out first once released, so the order stays that of the commands.
    auto sendOrHold = [&](Bytes bytes) {
        // Due answers are moved out under the lock and written outside it, so holdAnswers and
        // releaseAnswers never wait on a slow write.
        std::deque<Bytes> due;
        {
            std::lock_guard<std::mutex> lock(m_heldMutex);
            if (!bytes.empty())
                m_held.push_back(std::move(bytes));
            if (!m_holding)
                due.swap(m_held);
        }
        for (const Bytes& answer : due)
            if (!m_unplugged)
                writeAll(answer);
    };
    while (!m_stop) {
        // An empty call only flushes, so released answers go out even when no new command arrives.
        sendOrHold({});
        pollfd p{m_master, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready == 0) {
            splitter.reset();  // a pause ends any partial frame
            continue;
        }
        // A poll error or a wake-up without POLLIN backs off 5 ms instead of spinning.
        if (ready < 0 || !(p.revents & POLLIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // Bytes read while unplugged are discarded, so a command sent across an unplug is lost.
        if (n <= 0 || m_unplugged)
            continue;
        splitter.feed(buffer, std::size_t(n));
        Bytes frame;
        while (splitter.next(frame)) {
            Answer answer;
            // The master reports the slave's settings, which the pair shares.
            if (!m_device.process(frame, lineRate(m_master), answer))
                continue;
            // By the clock, so that a loaded machine does not stretch the delay.
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs);
            while (!m_stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sendOrHold(std::move(answer.bytes));
        }
    }
}

}  // namespace clsim
