// Files: whole files read and written for the rest of the tree.
//
//   korvane::TFileStamp stamp;
//   std::string text = korvane::ReadWholeFile("orders.dfm", &stamp);
//   ... edit text ...
//   korvane::WriteFileAtomically("orders.dfm", text, &stamp);
//
// A file is written atomically: into a temporary file beside it, which gets
// the old file's owner, group and permissions (or the usual ones of a new
// file), is synced and renamed over it, and the directory is synced so that
// the rename outlasts a crash. Readers see the old file or the new one,
// never a part; on failure the temporary file is removed and the old file is
// as it was.
//
// What a save replaces:
// - A symbolic link is followed to the file it names, which is replaced
//   where it lies (the link stays a link). A link to nothing is refused: a
//   save never creates a file where a dangling link points, which could be
//   anywhere the link's maker chose.
// - Only a regular file: a folder, FIFO, device or socket is refused.
// - Not a file with several hard links: renaming a new file over one name
//   would part it from the others, and writing it in place would lose the
//   all-or-nothing replacement; the save is refused and says so.
// - Not a file the user may not write (its permissions, a read-only file
//   system; for the superuser, a file with no write permission at all).
// - Given the stamp of the file as it was read, not a file that changed
//   since (another program saved it): EFChangedError, both versions kept.
//   The check and the rename are made under the file's advisory lock (see
//   TFileLock), so that two saves cannot both pass the check.
//
// Temporary files are named ".NAME.korvane-PID-N" and locked while they
// are written; a save removes those of its target that a process which has
// gone left behind (killed during a save). A write beyond the file-size
// limit fails with "File too large" rather than ending the process: the
// first writer sets SIGXFSZ to be ignored when nothing else handles it.
//
// Thread model: the functions keep no state and may run on any thread; a
// TAtomicFileWriter is used by one thread at a time (it syncs on a thread
// of its own, which it joins before it returns from Commit or goes).
//
// One source per system, picked by the build: platform/posix/Files.cpp and
// platform/win32/Files.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/SysUtils.h"

namespace korvane {

// A file that cannot be opened or read. The message names the file and
// the system's reason ("orders.dfm: cannot open: No such file or
// directory"); Reason() is the system's reason alone.
class EFOpenError : public EReadError {
 public:
  EFOpenError(const std::string& Message, std::string FileName, std::string Reason)
      : EReadError(Message), FFileName(std::move(FileName)), FReason(std::move(Reason)) {}
  const char* ClassName() const noexcept override { return "EFOpenError"; }
  const std::string& FileName() const noexcept { return FFileName; }
  const std::string& Reason() const noexcept { return FReason; }

 private:
  std::string FFileName;
  std::string FReason;
};

// A file that cannot be written or replaced; the message names the file and
// the system's reason.
KORVANE_DECLARE_EXCEPTION(EFCreateError, EWriteError);

// A file that cannot be written or replaced because it changed since it
// was read: the message names the file and says how.
KORVANE_DECLARE_EXCEPTION(EFChangedError, EFCreateError);

// What identifies a file and the content it had: where it lies (device and
// file number), its size and the time it was last written. Known is false
// for a file that was not there.
struct TFileStamp {
  bool Known = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;

  // Whether both name the same file, whatever its content.
  bool SameFile(const TFileStamp& Other) const noexcept {
    return Known && Other.Known && Device == Other.Device && Inode == Other.Inode;
  }
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// The stamp of FileName as it is now, following symbolic links; not Known
// when there is no such file (or it cannot be looked at).
TFileStamp StampOf(const std::string& FileName);

// The whole file, bytes as they are, and (when Stamp is given) its stamp as
// read. Raises EFOpenError when it cannot be opened or read, is a folder,
// or changed while it was read (it grew, shrank or was written meanwhile:
// "the file changed while it was read").
std::string ReadWholeFile(const std::string& FileName, TFileStamp* Stamp = nullptr);

// An advisory lock on a file, held while the object lives, for an edit from
// its reading to its save: a save of the same file by another process (or
// another lock) waits for it, and the saves of this process do not. Taken
// on the file a symbolic link leads to. Waits up to Wait for a lock held
// elsewhere, then raises EFChangedError ("is being edited by another
// program"); raises EFOpenError when the file cannot be opened.
class TFileLock {
 public:
  explicit TFileLock(const std::string& FileName,
                     std::chrono::milliseconds Wait = std::chrono::seconds(10));
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// Replaces (or creates) FileName with Data, atomically and with the checks
// described above; Expected, when given and Known, is the stamp of the file
// as it was read. Returns the stamp of the file written, for the next save.
// Raises EFCreateError (EFChangedError for a file changed since it was
// read); the old file is then untouched.
TFileStamp WriteFileAtomically(const std::string& FileName, std::string_view Data,
                               const TFileStamp* Expected = nullptr);

// The same for output made piece by piece, so that it need not be held
// whole: Write appends to the temporary file, and what is written goes on
// its way to the disk while the caller makes the rest, so that Commit's
// sync waits only for the last pieces. Commit puts the file in place and
// returns its stamp; an object destroyed without a Commit (an exception on
// the way) removes the temporary file and leaves FileName as it was. Every
// failure raises EFCreateError naming FileName. The checks of what may be
// replaced are made once when the writer is made, so that a refused file
// costs no work, and again in Commit.
//
//   TAtomicFileWriter out("module.dfm");
//   while (...) out.Write(piece);
//   out.Commit();
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& FileName, const TFileStamp* Expected = nullptr);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(std::string_view Data);
  TFileStamp Commit();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// The process's limit of open files (the soft one), or -1 when there is
// none or it cannot be read.
long OpenFileLimit() noexcept;

// Raises the soft limit of open files to the hard limit, as a program that
// opens a file per table of a directory database needs, and returns the
// limit in force afterwards (as OpenFileLimit).
long RaiseOpenFileLimit() noexcept;

}  // namespace korvane
