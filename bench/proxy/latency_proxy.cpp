// latency_proxy: forwards a local TCP port to a server with a set delay each way, for trying the
// programs and benchmarks against a shared book as if it were across a network.
//
//     latency_proxy <target-host> <target-port> [delay-us-each-way, default 500]
// Prints the port it listens on; ends on Enter and prints the round trips it saw.
#include "latencyproxy.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target-host> <target-port> [delay-us-each-way]\n", argv[0]);
        return 2;
    }
    const int delay = argc > 3 ? std::atoi(argv[3]) : 500;
    LatencyProxy proxy(argv[1], std::atoi(argv[2]), delay);
    if (!proxy.start()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d, %d us each way\n", proxy.port(), delay);
    std::fflush(stdout);
    std::getchar();
    std::printf("%llu round trips\n", static_cast<unsigned long long>(proxy.roundTrips()));
    return 0;
}
