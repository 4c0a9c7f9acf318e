// Capture reports per second from 16 simulated cameras into a counting status callback, with 20 KB and 200 KB
// pictures, against the same bytes read from 16 bare loopback TCP connections in the same run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/common/RatioReport.h"
#include "platform/camsdk/Net.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkSettings.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/Simulator.h"

namespace {

// Both sides work in rounds: one encoded report goes out on each of the 16 connections, then the
// benchmark thread waits until a shared counter has risen by 16, so rounds never overlap. On the
// SDK side the simulated cameras send and the status callback counts; on the bare side plain
// sockets send and one reader thread per connection counts by length. Each side's rig is built on
// first use and serves both picture sizes.
constexpr int kCameras = 16;

// One capture report event as a camera puts it on the wire, with a picture of the given size.
std::string ReportMessage(size_t pictureBytes) {
    // Whole copies of a sample picture are appended until the size is reached, then the excess is
    // cut, so argument 20 gives exactly 20480 picture bytes. The encoded message is longer, as it
    // also carries the header and the report's other fields.
    camsim::CaptureSpec spec;
    while (spec.picture.size() < pictureBytes) spec.picture += camsim::PictureFor(1);
    spec.picture.resize(pictureBytes);
    camsdk::proto::Message m;
    m.header.kind = camsdk::proto::MessageKind::Event;
    m.header.command = IPC_EVENT_REPORT_PICTURES;
    m.body = camsim::BuildCaptureReport(spec, std::time(nullptr));
    return camsdk::proto::Encode(std::move(m));
}

// The acquire load pairs with the release increments of the counting threads. There is no timeout:
// it returns only once the target is reached.
void WaitCount(const std::atomic<int64_t>& counter, int64_t target) {
    while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

// ---- through the SDK layer ----

struct SdkRig {
    std::unique_ptr<camsim::Simulator> sim = std::make_unique<camsim::Simulator>();
    std::atomic<int64_t> reports{0};
    std::atomic<int> online{0};

    static LONG OnStatus(LONGLONG, LONG code, char*, LONG, void* user) {
        auto* rig = static_cast<SdkRig*>(user);
        if (code == IPC_EVENT_REPORT_PICTURES) rig->reports.fetch_add(1, std::memory_order_release);
        if (code == IPC_EVENT_LOGIN_OK) rig->online++;
        return 0;
    }

    // The callback is set before the first login so that no login event is missed. The constructor
    // then waits for 16 logins and for every camera to see its subscription, which keeps
    // connection setup out of the timed loop.
    SdkRig() {
        IP_NET_DVR_Init();
        IP_NET_DVR_SetStatusEventCallBack(&OnStatus, this);
        for (int i = 0; i < kCameras; ++i) {
            camsim::Camera* camera = sim->AddCamera();
            const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", camera->port(), "admin", "907135", 0);
            IP_NET_DVR_SetRecvReportTypeList(handle, "0,1,2001");
        }
        while (online.load() < kCameras) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < kCameras; ++i)
            while (!sim->camera(size_t(i))->Subscribed(1)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~SdkRig() {
        IP_NET_DVR_Cleanup();
        sim.reset();
    }
};

SdkRig& Rig() {
    static SdkRig* rig = new SdkRig;  // kept for the whole run; cleaned up by the process exit
    return *rig;
}

void BM_SdkCaptureReports(benchmark::State& state) {
    SdkRig& rig = Rig();
    const std::string message = ReportMessage(size_t(state.range(0)) * 1024);
    // The counter is never reset between picture sizes, so the target starts from its present
    // value: at 480, the first round waits for 496.
    int64_t target = rig.reports.load();
    for (auto _ : state) {
        for (int i = 0; i < kCameras; ++i) rig.sim->camera(size_t(i))->SendRaw(message);
        target += kCameras;
        WaitCount(rig.reports, target);
    }
    state.SetItemsProcessed(state.iterations() * kCameras);
    state.SetBytesProcessed(state.iterations() * kCameras * int64_t(message.size()));
}
// Wall time is what counts here, because much of the work happens on threads other than the one
// running the loop.
BENCHMARK(BM_SdkCaptureReports)->Arg(20)->Arg(200)->UseRealTime();

// ---- baseline: the same bytes over bare loopback connections, read whole by one thread each ----

struct BareRig {
    std::vector<int> senders;
    std::vector<std::thread> readers;
    std::atomic<int64_t> messages{0};
    // Stays 0 until a benchmark stores the length of its message; until then readers count
    // nothing.
    std::atomic<size_t> messageSize{0};
    std::atomic<bool> stop{false};

    BareRig() {
        uint16_t port = 0;
        const int listener = camsdk::net::ListenLoopback(0, &port);
        sockaddr_in address{};
        camsdk::net::Resolve("127.0.0.1", port, &address);
        for (int i = 0; i < kCameras; ++i) {
            int client = -1;
            camsdk::net::ConnectTcp(address, 1000, -1, &client);
            // One thread can make both ends because a connect completes in the listener's queue
            // before accept is called. Accepting right after each connect keeps the pairs in step.
            pollfd p{listener, POLLIN, 0};
            ::poll(&p, 1, 1000);
            const int server = ::accept(listener, nullptr, nullptr);
            senders.push_back(server);
            readers.emplace_back([this, client] { Read(client); });
        }
        ::close(listener);
    }

    // TCP keeps no message boundaries, so messages are counted by length. If 205000 bytes arrive
    // as 131072 and 73928, the first read counts nothing and the second completes one message,
    // leaving 0.
    void Read(int fd) {
        std::vector<char> buffer(256 * 1024);
        size_t inMessage = 0;
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            // The 50 ms limit lets an idle reader look at the stop flag again.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) continue;
            inMessage += size_t(n);
            const size_t size = messageSize.load();
            while (size > 0 && inMessage >= size) {
                // Subtracted before the count is published, so when a round's wait ends no bytes
                // are left over and the next case can change the message size.
                inMessage -= size;
                messages.fetch_add(1, std::memory_order_release);
            }
        }
        ::close(fd);
    }

    // Serves the connections one after another, resuming after a partial send. A message larger
    // than the socket buffers gets through because the readers drain it meanwhile.
    void SendAll(const std::string& message) {
        for (int fd : senders) {
            size_t done = 0;
            while (done < message.size()) {
                const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
                if (n > 0) done += size_t(n);
            }
        }
    }
};

BareRig& Bare() {
    static BareRig* rig = new BareRig;
    return *rig;
}

void BM_BareLoopback(benchmark::State& state) {
    BareRig& rig = Bare();
    const std::string message = ReportMessage(size_t(state.range(0)) * 1024);
    // Must be stored before the first send, or readers would divide the new bytes by the previous
    // case's length.
    rig.messageSize.store(message.size());
    int64_t target = rig.messages.load();
    for (auto _ : state) {
        rig.SendAll(message);
        target += kCameras;
        WaitCount(rig.messages, target);
    }
    state.SetItemsProcessed(state.iterations() * kCameras);
    state.SetBytesProcessed(state.iterations() * kCameras * int64_t(message.size()));
}
BENCHMARK(BM_BareLoopback)->Arg(20)->Arg(200)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // 45 repetitions: a repetition's ratio moves with how the 16 receive threads happen to be scheduled (0.6x to
    // 2.9x within a run), and at 15 the medians of three quiet runs spread by a third.
    bench::RunOptions options;
    options.repetitions = 45;
    // These names must match the registered ones: function name, argument, then the suffix that
    // UseRealTime adds.
    return bench::RunWithRatios(
        argc, argv,
        {{"16 cameras, 20 KB pictures: SDK vs bare socket", "BM_SdkCaptureReports/20/real_time",
          "BM_BareLoopback/20/real_time", 3.0},
         {"16 cameras, 200 KB pictures: SDK vs bare socket", "BM_SdkCaptureReports/200/real_time",
          "BM_BareLoopback/200/real_time", 3.0}},
        options);
}
