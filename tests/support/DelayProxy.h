// A TCP proxy on the loopback that holds back everything it forwards by a
// set delay each way, so that a client on this machine sees a server as if
// it were across a network (the kernel here has no queueing discipline for
// that). It counts the exchanges it carried: the times a client spoke again
// after its server had answered, which is the round trips the client paid.
//
// Loopback only: it listens on 127.0.0.1 and forwards to a port there. It
// lives at most Lifetime and then closes every connection, so that a test
// that hangs never keeps it running.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace korvane::test {

class DelayProxy {
 public:
  // Forwards to 127.0.0.1:TargetPort with Delay each way. Raises
  // std::runtime_error when it cannot listen.
  DelayProxy(int TargetPort, std::chrono::microseconds Delay,
             std::chrono::seconds Lifetime = std::chrono::seconds(300));
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // The port it listens on (127.0.0.1).
  int Port() const noexcept { return FPort; }
  // The exchanges carried so far, over every connection.
  std::int64_t Exchanges() const noexcept { return FExchanges.load(); }
  void ResetExchanges() noexcept { FExchanges = 0; }

 private:
  void Run() noexcept;

  int FListener = -1;
  int FPort = 0;
  int FTargetPort;
  std::chrono::microseconds FDelay;
  std::chrono::steady_clock::time_point FDeadline;
  int FWake[2] = {-1, -1};  // a pipe that ends the loop
  std::atomic<std::int64_t> FExchanges{0};
  std::thread FThread;
};

}  // namespace korvane::test
