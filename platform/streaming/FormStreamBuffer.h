// The output buffer of the form-stream writers and converters, and the
// sink that takes their output in pieces. Included by FormStream.h; the
// buffer is an internal of the unit, not part of its interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/streaming/FormStreamPort.h"

namespace korvane {

// Takes a conversion's output piece by piece, in order, as it is made, so
// that a large output need not be held whole (a file being written, say).
// A conversion that fails raises after some pieces may have been taken:
// the receiver drops them.
class TFormSink {
 public:
  virtual ~TFormSink() = default;
  virtual void Write(std::string_view Piece) = 0;
};

namespace formstream {

// Output built in one string, written through a cursor instead of
// std::string's bookkeeping on every append. The string grows in steps of
// at most 1 MB within its reserved room (filled once, just ahead of the
// cursor, so untouched room costs no memory); Take cuts it to what was written.
class TOutBuffer {
 public:
  // The cursor points into the string: a copy would write into the other's.
  TOutBuffer() = default;
  TOutBuffer(const TOutBuffer&) = delete;
  TOutBuffer& operator=(const TOutBuffer&) = delete;

  void reserve(std::size_t n) {
    FData.reserve(n);
    port::AdviseLargeBuffer(FData.data(), FData.capacity());
  }
  void push_back(char c) {
    Room(1);
    *FCur++ = c;
  }
  void append(std::string_view s) {
    Room(s.size());
    Copy(FCur, s.data(), s.size());
    FCur += s.size();
  }
  void append(const char* p, std::size_t n) { append(std::string_view(p, n)); }
  void append(const char* first, const char* last) {
    append(std::string_view(first, static_cast<std::size_t>(last - first)));
  }
  void append(std::size_t n, char c) {
    Room(n);
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i)
        FCur[i] = c;
    } else {
      std::memset(FCur, c, n);
    }
    FCur += n;
  }
  // The low Bytes bytes of V, little-endian (Bytes at most 8).
  void AppendLE(std::uint64_t V, std::size_t Bytes) {
    Room(8);
    for (int i = 0; i < 8; ++i)
      FCur[i] = static_cast<char>(V >> (8 * i));
    FCur += Bytes;
  }
  std::size_t size() const noexcept { return static_cast<std::size_t>(FCur - FBase); }
  // What is in the buffer (not yet handed on).
  std::string_view View() const noexcept { return std::string_view(FBase, size()); }
  // Bytes written in all, those handed on included.
  std::size_t Written() const noexcept { return FSent + size(); }
  // The byte at Offset (counted as Written counts), to fill in a
  // placeholder; it must not have been handed on.
  char* At(std::size_t Offset) noexcept { return FBase + (Offset - FSent); }

  // Output handed on in pieces of about Piece bytes, at the points where the
  // writer calls Pass, and the room used again; the buffer then holds a
  // piece and whatever one item adds to it, never the whole output.
  void SendTo(TFormSink& Sink, std::size_t Piece) {
    FSink = &Sink;
    FPiece = Piece;
    reserve(Piece + Piece / 4);
  }
  void Pass() {
    if (FSink && size() >= FPiece)
      Flush();
  }
  // Hands on what is left; the end of the output.
  void Flush() {
    if (!FSink)
      return;
    if (size() > 0)
      FSink->Write(std::string_view(FBase, size()));
    FSent += size();
    FCur = FBase;
  }

  std::string Take() {
    FData.resize(size());
    FBase = FCur = FEnd = nullptr;
    return std::move(FData);
  }

 private:
  // Most pieces are names and numbers of a few bytes: copied inline in
  // fixed-size moves (overlapping where the length is odd) instead of a call.
  static void Copy(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(to, from, n);
        return;
      }
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  void Room(std::size_t n) {
    if (static_cast<std::size_t>(FEnd - FCur) < n)
      Grow(n);
  }
  void Grow(std::size_t n) {
    // Steps double from a small one, so that the many small outputs (a
    // property, one object) do not each fill a megabyte.
    constexpr std::size_t first = 256, most = std::size_t{1} << 20;
    const std::size_t step = std::clamp(FData.size(), first, most);
    const std::size_t used = size();
    const std::size_t want = used + n;
    std::size_t next = std::max(want, FData.size() + step);
    // Room reserved ahead is used up before the string grows again.
    if (next > FData.capacity() && want <= FData.capacity())
      next = FData.capacity();
    if (next > FData.capacity())
      FData.reserve(std::max(next, FData.capacity() * 2));
    FData.resize(next);
    FBase = FData.data();
    FCur = FBase + used;
    FEnd = FBase + FData.size();
  }

  std::string FData;
  char* FBase = nullptr;
  char* FCur = nullptr;
  char* FEnd = nullptr;
  TFormSink* FSink = nullptr;
  std::size_t FPiece = 0;
  std::size_t FSent = 0;
};

// How much output the converters gather before they hand it to a sink:
// small enough to stay in the processor's cache while the sink copies it.
inline constexpr std::size_t kSinkPiece = std::size_t{512} << 10;

}  // namespace formstream

}  // namespace korvane
