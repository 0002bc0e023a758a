#include "tests/support/DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read on one side and due on the other at a time.
struct TChunk {
  Clock::time_point Due;
  std::string Bytes;
};

// One direction of a connection.
struct TPipe {
  int From = -1;
  int To = -1;
  std::deque<TChunk> Queue;
  std::size_t Queued = 0;
  bool Eof = false;  // From has closed; To is shut once the queue is out
  bool Shut = false;
};

// More than this held back in one direction, and it stops reading.
constexpr std::size_t kMaxQueued = 16u << 20;

struct TLink {
  TPipe Up;                 // client to server
  TPipe Down;               // server to client
  bool ServerSpoke = true;  // the client's first words count as an exchange
  bool Dead = false;
};

void NonBlocking(int Fd) {
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
  const int one = 1;
  ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in Loopback(int Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(Port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Reads what From has into the queue; false at its end or on a failure.
bool ReadInto(TPipe& P, std::chrono::microseconds Delay) {
  char buffer[65536];
  const ssize_t n = ::recv(P.From, buffer, sizeof buffer, 0);
  if (n > 0) {
    P.Queue.push_back({Clock::now() + Delay, std::string(buffer, static_cast<size_t>(n))});
    P.Queued += static_cast<size_t>(n);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return true;
  P.Eof = true;
  return false;
}

// Writes the chunks that are due; false when To failed.
bool WriteDue(TPipe& P, Clock::time_point Now) {
  while (!P.Queue.empty() && P.Queue.front().Due <= Now) {
    std::string& bytes = P.Queue.front().Bytes;
    const ssize_t n = ::send(P.To, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0)
      return errno == EAGAIN || errno == EINTR;
    P.Queued -= static_cast<size_t>(n);
    if (static_cast<size_t>(n) < bytes.size()) {
      bytes.erase(0, static_cast<size_t>(n));
      return true;
    }
    P.Queue.pop_front();
  }
  if (P.Eof && P.Queue.empty() && !P.Shut) {
    ::shutdown(P.To, SHUT_WR);
    P.Shut = true;
  }
  return true;
}

}  // namespace

DelayProxy::DelayProxy(int TargetPort, std::chrono::microseconds Delay,
                       std::chrono::seconds Lifetime)
    : FTargetPort(TargetPort), FDelay(Delay), FDeadline(Clock::now() + Lifetime) {
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t size = sizeof a;
  if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(FListener, 64) != 0 ||
      ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
      ::pipe2(FWake, O_CLOEXEC) != 0) {
    if (FListener >= 0)
      ::close(FListener);
    throw std::runtime_error("the delaying proxy cannot listen on the loopback");
  }
  FPort = ntohs(a.sin_port);
  NonBlocking(FListener);
  FThread = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy() {
  const char stop = 'x';
  [[maybe_unused]] const ssize_t n = ::write(FWake[1], &stop, 1);
  FThread.join();
  ::close(FListener);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

void DelayProxy::Run() noexcept {
  struct TWatch {
    TLink* Link;
    TPipe* Pipe;
    bool Write;
  };
  std::list<TLink> links;
  while (Clock::now() < FDeadline) {
    std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
    std::vector<TWatch> watches{{nullptr, nullptr, false}, {nullptr, nullptr, false}};
    Clock::time_point next = FDeadline;
    const Clock::time_point before = Clock::now();
    for (TLink& l : links) {
      for (TPipe* p : {&l.Up, &l.Down}) {
        if (!p->Eof && p->Queued < kMaxQueued) {
          fds.push_back({p->From, POLLIN, 0});
          watches.push_back({&l, p, false});
        }
        if (p->Queue.empty())
          continue;
        if (p->Queue.front().Due <= before) {
          fds.push_back({p->To, POLLOUT, 0});
          watches.push_back({&l, p, true});
        } else {
          next = std::min(next, p->Queue.front().Due);
        }
      }
    }
    // poll counts in milliseconds: a wait that would end sooner is rounded
    // up, so a chunk leaves at most a millisecond late.
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - before);
    const int timeout = static_cast<int>(std::max<std::int64_t>(0, (wait.count() + 999) / 1000));
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
      break;
    if (fds[0].revents)
      break;
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(FTargetPort);
        if (server >= 0 &&
            ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
          NonBlocking(client);
          NonBlocking(server);
          TLink& l = links.emplace_back();
          l.Up.From = l.Down.To = client;
          l.Up.To = l.Down.From = server;
        } else {
          ::close(client);
          if (server >= 0)
            ::close(server);
        }
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      const TWatch& w = watches[i];
      if (w.Write || !fds[i].revents || w.Link->Dead)
        continue;
      if (w.Pipe == &w.Link->Up && w.Link->ServerSpoke) {
        ++FExchanges;
        w.Link->ServerSpoke = false;
      }
      ReadInto(*w.Pipe, FDelay);
    }
    const Clock::time_point now = Clock::now();
    for (TLink& l : links) {
      const std::size_t down = l.Down.Queued;
      if (!WriteDue(l.Up, now) || !WriteDue(l.Down, now) || (l.Up.Shut && l.Down.Shut)) {
        ::close(l.Up.From);
        ::close(l.Down.From);
        l.Dead = true;
        continue;
      }
      // The client has heard its server: what it says next is a new
      // exchange.
      if (l.Down.Queued < down)
        l.ServerSpoke = true;
    }
    links.remove_if([](const TLink& l) { return l.Dead; });
  }
  for (TLink& l : links) {
    ::close(l.Up.From);
    ::close(l.Down.From);
  }
}

}  // namespace korvane::test
