// Device reset and disconnection as the world schedules them.
#include "SimFixture.h"
#include "SimCamera.h"
#include "SimHooks.h"
#include "SimScheduler.h"
#include "SimWorld.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace simtest;
using namespace quillan;

namespace {

// Connection notifications seen by this test program.
struct Seen {
    // Guards both vectors; the hooks fill them while the tests read them.
    std::mutex mutex;
    // Notified on each connection state, which is what waitForStates waits for.
    std::condition_variable changed;
    // Pairs of device id and connection state, in the order the hook saw them.
    std::vector<std::pair<std::string, uint32_t>> states;
    // Filled without a notify, so it is read only after a wait on states.
    std::vector<std::string> powerUps;
};

// A function-local static, so the hooks registered during static initialisation find it built,
// whatever the order in which globals start.
Seen& seen()
{
    static Seen s;
    return s;
}

// Registers both hooks once per program, before any test runs. They are never removed, so every
// test shares them, and SetUp clears what they recorded.
const bool hooked = [] {
    SimHooks::instance().onConnection([](const std::shared_ptr<SimCamera>& camera, uint32_t state) {
        // The hook can run on the scheduler thread while a test is reading, so it takes the lock.
        std::lock_guard<std::mutex> lock(seen().mutex);
        seen().states.emplace_back(camera->deviceId(), state);
        seen().changed.notify_all();
    });
    SimHooks::instance().onPowerUp([](const std::shared_ptr<SimCamera>& camera) {
        std::lock_guard<std::mutex> lock(seen().mutex);
        seen().powerUps.push_back(camera->deviceId());
    });
    return true;
}();

// Counts every state recorded since SetUp. Returns false when fewer than count arrive within
// limit.
bool waitForStates(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(seen().mutex);
    return seen().changed.wait_for(lock, limit, [&] { return seen().states.size() >= count; });
}

} // namespace

class Reset : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        ASSERT_TRUE(hooked);
        // Clears what earlier tests recorded, so the counts in waitForStates start from zero.
        std::lock_guard<std::mutex> lock(seen().mutex);
        seen().states.clear();
        seen().powerUps.clear();
    }
};

TEST_F(Reset, CameraLeavesThenReturnsWithItsPowerUpState)
{
    // The camera leaves 100 ms after the reset and returns at 300 ms. The elapsed-time checks
    // below measure both from start.
    control("device.reset.timing GEV-G1-0001 100 300");
    ORV_SYSTEM_HANDLE system = openSystem("orv_gev_tl.cti");
    ORV_INTERFACE_HANDLE iface = openInterface(system, "gev-if-0");
    ORV_DEVICE_HANDLE device = 0;
    ORV_REMOTE_DEVICE_HANDLE remote = 0;
    ASSERT_EQ(OrvInterfaceDeviceOpen(iface, "GEV-G1-0001", 3, &device, &remote), 0);

    auto start = std::chrono::steady_clock::now();
    SimWorld::instance().scheduleReset(SimWorld::instance().findCamera("G1"));
    ORV_DEVICE_INFO info{};
    // The reset is only scheduled, so the handle still works right after the call.
    EXPECT_EQ(OrvDeviceGetInfo(device, &info), 0) << "still there right after the command";

    ASSERT_TRUE(waitForStates(1, std::chrono::seconds(2)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(OrvDeviceGetInfo(device, &info), ORV_ERROR_IO);
    // While the camera is gone, a fresh listing leaves it out.
    ASSERT_EQ(OrvInterfaceUpdateDeviceList(iface, nullptr, 3000), 0);
    auto ids = deviceIds(iface);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "GEV-G1-0001"), ids.end());

    // The second state marks the return, at least 300 ms after start.
    ASSERT_TRUE(waitForStates(2, std::chrono::seconds(2)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> lock(seen().mutex);
        EXPECT_EQ(seen().states, (std::vector<std::pair<std::string, uint32_t>>{
                                     {"GEV-G1-0001", ConnectionLost}, {"GEV-G1-0001", ConnectionReconnected}}));
        EXPECT_EQ(seen().powerUps, std::vector<std::string>{"GEV-G1-0001"});
    }
    // The handle opened before the reset works again after the camera returns.
    EXPECT_EQ(OrvDeviceGetInfo(device, &info), 0);
    ASSERT_EQ(OrvInterfaceUpdateDeviceList(iface, nullptr, 3000), 0);
    ids = deviceIds(iface);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "GEV-G1-0001"), ids.end());
}

TEST_F(Reset, UnplugAndReplugNotify)
{
    control("device.unplug U3V-U1-0301");
    control("device.replug U3V-U1-0301");
    // No wait is needed: both notifications have been recorded by the time each control call
    // returns.
    std::lock_guard<std::mutex> lock(seen().mutex);
    EXPECT_EQ(seen().states, (std::vector<std::pair<std::string, uint32_t>>{
                                 {"U3V-U1-0301", ConnectionDisconnected}, {"U3V-U1-0301", ConnectionReconnected}}));
}

// The reset is due long after the world reset, however slow the machine, and
// is watched for twice as long again.
TEST_F(Reset, WorldResetDropsPendingResets)
{
    // Due 1500 ms after scheduling and back at 2000 ms. The 4 s wait below is twice the return
    // time.
    control("device.reset.timing GEV-G2-0002 1500 2000");
    SimWorld::instance().scheduleReset(SimWorld::instance().findCamera("G2"));
    control("world.reset");
    EXPECT_FALSE(waitForStates(1, std::chrono::seconds(4)));
    // The camera never left, so the world reset cancelled the pending reset rather than running it
    // early.
    EXPECT_TRUE(SimWorld::instance().findCamera("G2")->present());
}

// A job already under way when the world is reset ends before the reset
// returns, so nothing of the old world happens after it.
TEST(Scheduler, CancelAllWaitsForAJobUnderWay)
{
    // Delay 0 makes the job due at once. The promise marks the moment it is running.
    std::promise<void> started;
    std::atomic<bool> release{false}, ended{false};
    SimScheduler::instance().schedule(0, [&] {
        started.set_value();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    // Waits until the job is under way, so that cancelAll meets a running job rather than a
    // pending one.
    started.get_future().wait();
    std::atomic<bool> cancelled{false};
    // cancelAll runs on its own thread. Called from the test thread, it would block before release
    // could be set.
    std::thread canceller([&] {
        SimScheduler::instance().cancelAll();
        EXPECT_TRUE(ended) << "cancelAll returned while the job ran";
        cancelled = true;
    });
    // Gives a cancelAll that failed to wait 100 ms to return, which the check below would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cancelled);
    // Only now can the job end, which lets cancelAll return.
    release = true;
    canceller.join();
    EXPECT_TRUE(cancelled);
}
