// The probe process and the file identities of PackageLoaderPort.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/SysUtils.h"
#include "platform/designtime/PackageLoaderPort.h"
#include "platform/posix/Fd.h"

// POSIX leaves this declaration to the program; the probe is started with this process's own
// environment.
extern char** environ;

namespace korvane::port {

namespace {

using TClock = std::chrono::steady_clock;

// What the probe said last on its standard error (the dynamic loader's
// complaint before it gives up, say), printable and short.
std::string LastLine(const std::string& Output) {
  std::string_view text(Output);
  // Line ends at the very end are dropped first, or the last line of "a\nb\n" would come out empty
  // instead of as "b".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  text = text.substr(text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1);
  std::string line;
  // The cut to 300 bytes is made before escaping, so the result can be longer.
  for (const char c : text.substr(0, 300)) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters are written out, an escape byte as \x1B, so that output of the probe
    // cannot steer a terminal or break the message into lines. Bytes from 0x80 up are kept, which
    // leaves UTF-8 text readable.
    line += u < 0x20 || u == 0x7F ? Format("\\x%02X", u) : std::string(1, c);
  }
  return line;
}

std::string SignalName(int Signal) {
  // The abbreviation comes without its prefix, "SEGV" for SIGSEGV, and is null for a number that
  // has none.
  if (const char* abbrev = sigabbrev_np(Signal))
    return Format("SIG%s", abbrev);
  return Format("signal %d", Signal);
}

}  // namespace

std::optional<TModuleIdentity> IdentifyModuleFile(const std::string& FileName) {
  struct stat st {};
  // Follows symbolic links, so the identity is that of the file behind the name.
  if (::stat(FileName.c_str(), &st) != 0)
    return std::nullopt;
  TModuleIdentity id;
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds in one number: 2 s and 5 ns give 2'000'000'005. The change time is kept beside it
  // because it moves even when a tool sets the modification time back.
  id.Modified = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.Changed = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

std::optional<std::string> ProbeModule(const std::string& Program, const std::string& FileName,
                                       std::chrono::milliseconds Timeout) {
  int fds[2];
  // Close-on-exec keeps both ends out of the probe, except for the copies made on 1 and 2 below,
  // which lose the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Format("it could not be tried in a process of its own: %s", std::strerror(errno));
  TFd readEnd(fds[0]), writeEnd(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);
  // A group of its own, so that a timeout ends whatever the module started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  const std::string program = Program;
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(FileName.c_str()),
                        nullptr};
  pid_t pid = 0;
  // Returns the error number itself and does not report it through errno, hence strerror(spawned)
  // below.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // This process must give up its own write end, or the read below would never see the end of the
  // output.
  writeEnd.Close();
  if (spawned != 0)
    return Format("the probe program %s could not be started: %s", Program, std::strerror(spawned));

  // Read what it says until it closes its end or the time is up, then reap it.
  const auto deadline = TClock::now() + Timeout;
  // Never negative, as poll() would take a negative time as no limit.
  const auto left = [&] {
    return std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
  };
  std::string output;
  bool open = true;
  while (open && left() > 0) {
    pollfd p{readEnd.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left(), 1000)));
    if (ready < 0 && errno != EINTR)
      break;
    // Neither a time slice that ran out nor an interrupted call is the end; the loop condition
    // looks at the deadline again.
    if (ready <= 0)
      continue;
    char buf[4096];
    const ssize_t n = ::read(readEnd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      open = false;
      break;
    }
    output.append(buf, static_cast<std::size_t>(n));
    if (output.size() > 65536)
      output.erase(0, output.size() - 65536);  // only the end is shown
  }
  int status = 0;
  pid_t reaped = 0;
  // The output can end before the process does. waitpid() is asked before the clock, so a probe
  // that has already ended is reaped even when no time is left.
  while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && left() > 0)
    ::usleep(2000);
  // The whole group is killed first, then the probe itself. The wait that follows may block, since
  // SIGKILL cannot be ignored, and it leaves no zombie behind.
  if (reaped == 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Rounded up to whole seconds: 1500 ms is reported as 2 s.
    return Format("the module did not finish loading within %d s", (Timeout.count() + 999) / 1000);
  }
  if (reaped < 0)
    return Format("the probe of the module could not be waited for: %s", std::strerror(errno));
  if (WIFSIGNALED(status))
    return Format("the module crashed while loading: %s", SignalName(WTERMSIG(status)));
  // 0: it loaded; 3: it was refused for a reason the host finds itself.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
    return std::nullopt;
  const std::string said = LastLine(output);
  return Format("loading the module stopped the probe (exit status %d)%s",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, said.empty() ? "" : ": " + said);
}

std::string DefaultProbeProgram() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path build = KORVANE_BUILD_DIR;
    // Compared by path component, not by character: with /src/out as the build folder,
    // /src/out/bin/app lies inside it and /src/out2/app does not.
    const auto [b, s] = std::mismatch(build.begin(), build.end(), self.begin(), self.end());
    if (b == build.end())
      return KORVANE_PROBE_BUILT;
    // An installed tree that was moved finds its own probe.
    const fs::path moved = (self.parent_path() / KORVANE_PROBE_FROM_PROGRAM).lexically_normal();
    if (fs::is_regular_file(moved, ec))
      return moved.string();
  }
  // The last resort, also taken when the link to the running program cannot be read.
  return KORVANE_PROBE_INSTALLED;
}

// Returns an empty string when neither variable holds an absolute path.
std::string DefaultProbeCache() {
  namespace fs = std::filesystem;
  fs::path base;
  // A relative XDG_CACHE_HOME is invalid and ignored, as the XDG rules say.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    base = fs::path(home) / ".cache";
  else
    return {};
  return (base / "korvane" / "probed-modules").string();
}

}  // namespace korvane::port
