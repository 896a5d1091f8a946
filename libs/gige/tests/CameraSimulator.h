// The GigE Vision camera simulator of aravis-tools (arv-fake-gv-camera-0.8)
// as a child process, stopped by its process id. It always listens on port
// 3956, so each process gives it a loopback address of its own: two test
// runs on one machine (or a test and a benchmark) never meet.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace gvsp {

constexpr const char* kCameraSimulator = "arv-fake-gv-camera-0.8";
constexpr uint16_t kCameraSimulatorPort = 3956;

inline bool cameraSimulatorInstalled()
{
    return std::system((std::string("command -v ") + kCameraSimulator + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether port 3956 of `address` is free: a socket of our own binds it.
inline bool simulatorPortFree(uint32_t address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(kCameraSimulatorPort);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// An address of 127.0.0.0/8 for this process's simulator, from 127.0.0.2 to
// 127.255.255.254: derived from the process id, so that no two running
// processes pick the same one, and passed over while another holds its port.
inline uint32_t simulatorAddress()
{
    constexpr uint32_t kFirst = 0x7F000002, kCount = 0xFFFFFD;
    const uint32_t start = uint32_t(::getpid()) % kCount;
    for (uint32_t i = 0; i < 1000; ++i) {
        const uint32_t address = kFirst + (start + i) % kCount;
        if (simulatorPortFree(address))
            return address;
    }
    return kFirst + start;
}

inline std::string dotted(uint32_t address)
{
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

struct SimulatorProcess {
    pid_t pid = -1;
    uint32_t address = 0;  // where it listens, on port 3956
};

// Starts the simulator on `address` (0: one of this process's own), its
// output discarded; `lossPerThousand` GVSP packets are dropped on purpose.
// The pid is -1 when no process could be made.
inline SimulatorProcess startCameraSimulator(int lossPerThousand = 0, uint32_t address = 0)
{
    SimulatorProcess simulator;
    simulator.address = address ? address : simulatorAddress();
    const std::string dottedAddress = dotted(simulator.address);
    const std::string loss = std::to_string(lossPerThousand);
    // The simulator listens only on an interface's address: the alias
    // library shows it the loopback interface with this one. All is made
    // before the fork, as the child of a threaded process may not allocate.
    std::vector<std::string> variables = {"LOOPBACK_ALIAS=" + dottedAddress,
                                          std::string("LD_PRELOAD=") + CAMERA_SIMULATOR_ALIAS};
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        if (variable.rfind("LOOPBACK_ALIAS=", 0) != 0 && variable.rfind("LD_PRELOAD=", 0) != 0)
            variables.push_back(variable);
    }
    std::vector<char*> environment;
    for (std::string& v : variables)
        environment.push_back(v.data());
    environment.push_back(nullptr);
    const char* arguments[] = {kCameraSimulator, "-i", dottedAddress.c_str(), "-r", loss.c_str(), nullptr};
    // Above every ordinary thread where the system allows it: a camera is a
    // machine of its own, which the host's load cannot hold up inside a frame.
    sched_param unheld{};
    unheld.sched_priority = sched_get_priority_min(SCHED_FIFO);
    simulator.pid = ::fork();
    if (simulator.pid == 0) {
        ::sched_setscheduler(0, SCHED_FIFO, &unheld);  // refusal ignored
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvpe(kCameraSimulator, const_cast<char* const*>(arguments), environment.data());
        ::_exit(127);
    }
    return simulator;
}

inline void stopCameraSimulator(const SimulatorProcess& simulator)
{
    if (simulator.pid <= 0)
        return;
    ::kill(simulator.pid, SIGTERM);
    ::waitpid(simulator.pid, nullptr, 0);
}

}  // namespace gvsp
