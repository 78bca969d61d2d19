#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A TCP forwarder that holds every chunk for a set delay in each direction, so that a benchmark
// against the local PostgreSQL server sees what a workstation sees across a network. It counts
// round trips: each time the client speaks again after the server answered counts one.
//
//     LatencyProxy proxy("127.0.0.1", 55432, 500);   // 0.5 ms each way: a 1 ms round trip
//     proxy.start();                                  // listens on 127.0.0.1:proxy.port()
class LatencyProxy {
public:
    LatencyProxy(std::string targetHost, int targetPort, int delayMicroseconds);
    ~LatencyProxy();

    // Listens on a free loopback port; false when it cannot.
    bool start();
    void stop();
    int port() const { return port_; }
    int delayMicroseconds() const { return delayUs_; }

    std::uint64_t roundTrips() const { return roundTrips_.load(); }
    void resetRoundTrips() { roundTrips_ = 0; }

    LatencyProxy(const LatencyProxy &) = delete;
    LatencyProxy &operator=(const LatencyProxy &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string host_;
    int targetPort_;
    int delayUs_;
    int port_ = 0;
    std::atomic<std::uint64_t> roundTrips_{0};
};
