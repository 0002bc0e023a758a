// A file descriptor that is closed when its owner goes, for the POSIX
// sources of the ports. It moves (the source is left empty, as a descriptor
// has one owner) but does not copy.
#pragma once

#include <unistd.h>

namespace korvane {

class TFd {
 public:
  explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& Other) noexcept : FFd(Other.Release()) {}
  // Closes what this one held, then takes the other's descriptor.
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) {
      const int fd = Other.Release();
      if (FFd >= 0)
        ::close(FFd);
      FFd = fd;
    }
    return *this;
  }
  ~TFd() {
    if (FFd >= 0)
      ::close(FFd);
  }
  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() noexcept {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes now; false (errno set) when the close reports an error.
  bool Close() noexcept {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0;
  }

 private:
  int FFd;
};

}  // namespace korvane
