/*
 * Forwards TCP connections from a free loopback port to a target host, holding every chunk for a
 * fixed delay in each direction and counting round trips. start binds the port and runs an
 * acceptor thread that polls every 100 ms. Each accepted client gets its own upstream connection
 * and a thread running two Pipe objects, one per direction, which share a clientSpoke flag. Each
 * Pipe reads on its own thread and writes from a second one that sleeps until each chunk is due.
 * stop ends the acceptor, shuts down every socket so that the reads return, joins the threads, and
 * only then closes the descriptors.
 */
#include "latencyproxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One direction of one connection: a reader that stamps every chunk with the time it may go,
// and a writer that sends it then.
class Pipe {
public:
    Pipe(int from, int to, std::chrono::microseconds delay, std::atomic<bool> *clientSpoke,
         std::atomic<std::uint64_t> *roundTrips, bool fromClient)
        : from_(from), to_(to), delay_(delay), clientSpoke_(clientSpoke), roundTrips_(roundTrips),
          fromClient_(fromClient) {}

    // The reader runs on the calling thread and the writer on its own thread. A read returning 0
    // (peer closed) or less than 0 (error) ends reading.
    void run() {
        std::thread writer([this] { writeLoop(); });
        std::vector<char> buf(64 * 1024);
        for (;;) {
            const ssize_t n = ::read(from_, buf.data(), buf.size());
            if (n <= 0)
                break;
            // A client chunk after the server had the word is the start of a new round trip.
            if (fromClient_) {
                // exchange returns the previous value. Only the first client chunk after a server
                // chunk counts; more client chunks before the server answers find the flag already
                // set. A query, a reply, then another query count 2 round trips.
                if (!clientSpoke_->exchange(true))
                    ++*roundTrips_;
            } else {
                clientSpoke_->store(false);
            }
            std::lock_guard<std::mutex> lock(m_);
            // The due time is taken when the chunk is read. Chunks leave in the order read, each
            // no earlier than delay after its arrival.
            queue_.push_back({Clock::now() + delay_, std::string(buf.data(), size_t(n))});
            cv_.notify_one();
        }
        {
            // closed_ is set under the lock so that the writer wakes; it still sends whatever is
            // queued before it returns.
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
            cv_.notify_one();
        }
        // Joining first lets every queued chunk go out before the write side of to_ is shut, which
        // passes end of stream on to the other peer.
        writer.join();
        ::shutdown(to_, SHUT_WR);
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void writeLoop() {
        for (;;) {
            Chunk c;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                // The queue is empty here only when closed_ is set, so the writer ends only after
                // the queue is drained.
                if (queue_.empty())
                    return;
                c = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(c.due);
            size_t sent = 0;
            while (sent < c.bytes.size()) {
                const ssize_t n = ::write(to_, c.bytes.data() + sent, c.bytes.size() - sent);
                // A failed write ends the writer; the reader keeps reading and queueing until its
                // own side closes.
                if (n <= 0)
                    return;
                sent += size_t(n);
            }
        }
    }

    int from_, to_;
    std::chrono::microseconds delay_;
    std::atomic<bool> *clientSpoke_;
    std::atomic<std::uint64_t> *roundTrips_;
    bool fromClient_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Chunk> queue_;
    bool closed_ = false;
};

// Turns off Nagle's algorithm so that small chunks leave at once and the delay seen is the proxy's
// own.
void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// m guards connections and sockets, which the acceptor thread fills while stop reads them. sockets
// holds both descriptors of each connection so that stop can shut them down.
struct LatencyProxy::Impl {
    int listener = -1;
    std::thread acceptor;
    std::mutex m;
    std::list<std::thread> connections;
    std::vector<int> sockets;
    std::atomic<bool> stopping{false};
};

LatencyProxy::LatencyProxy(std::string targetHost, int targetPort, int delayMicroseconds)
    : impl_(std::make_unique<Impl>()), host_(std::move(targetHost)), targetPort_(targetPort),
      delayUs_(delayMicroseconds) {}

LatencyProxy::~LatencyProxy() {
    stop();
}

bool LatencyProxy::start() {
    impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (impl_->listener < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one, giving
    // port_.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(impl_->listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listener, 16) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(impl_->listener);
        impl_->listener = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    impl_->acceptor = std::thread([this] {
        for (;;) {
            pollfd p{impl_->listener, POLLIN, 0};
            // The 100 ms timeout bounds how long stop waits for the acceptor to notice stopping.
            if (::poll(&p, 1, 100) < 0 || impl_->stopping)
                return;
            if (!(p.revents & POLLIN))
                continue;
            const int client = ::accept(impl_->listener, nullptr, nullptr);
            if (client < 0)
                continue;
            addrinfo hints{}, *res = nullptr;
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            const std::string service = std::to_string(targetPort_);
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            // The target is resolved and connected for each client. If either step fails, the
            // client is closed at once and the acceptor goes back to polling.
            if (::getaddrinfo(host_.c_str(), service.c_str(), &hints, &res) != 0 || upstream < 0 ||
                ::connect(upstream, res->ai_addr, res->ai_addrlen) != 0) {
                if (res)
                    ::freeaddrinfo(res);
                ::close(client);
                if (upstream >= 0)
                    ::close(upstream);
                continue;
            }
            ::freeaddrinfo(res);
            noDelay(client);
            noDelay(upstream);
            std::lock_guard<std::mutex> lock(impl_->m);
            impl_->sockets.push_back(client);
            impl_->sockets.push_back(upstream);
            // The connection thread owns both Pipes and the shared flag on its stack. t is joined
            // before the lambda returns, so the flag outlives both pipes.
            impl_->connections.emplace_back([this, client, upstream] {
                const auto delay = std::chrono::microseconds(delayUs_);
                std::atomic<bool> clientSpoke{false};
                Pipe up(client, upstream, delay, &clientSpoke, &roundTrips_, true);
                Pipe down(upstream, client, delay, &clientSpoke, &roundTrips_, false);
                std::thread t([&down] { down.run(); });
                up.run();
                t.join();
            });
        }
    });
    return true;
}

void LatencyProxy::stop() {
    // A listener below zero means never started or already stopped, so a second call, or the
    // destructor after stop, does nothing.
    if (!impl_ || impl_->listener < 0)
        return;
    impl_->stopping = true;
    impl_->acceptor.join();
    ::close(impl_->listener);
    impl_->listener = -1;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        for (int fd : impl_->sockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : impl_->connections)
        t.join();
    for (int fd : impl_->sockets)
        ::close(fd);
    impl_->connections.clear();
    impl_->sockets.clear();
}
