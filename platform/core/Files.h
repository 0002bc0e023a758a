// Files: whole files read and written for the rest of the tree.
//
//   std::string text = korvane::ReadWholeFile("orders.dfm");
//   korvane::WriteFileAtomically("orders.dfm", text);
//
// A file is written atomically: into a temporary file beside it, which gets
// the old file's permissions (or the usual ones of a new file), is synced
// and renamed over it, and the directory is synced so that the rename
// outlasts a crash. Readers see the old file or the new one, never a part;
// on failure the temporary file is removed and the old file is as it was.
//
// Thread model: the functions keep no state and may run on any thread; a
// TAtomicFileWriter is used by one thread at a time (it syncs on a thread
// of its own, which it joins before it returns from Commit or goes).
//
// One source per system, picked by the build: platform/posix/Files.cpp and
// platform/win32/Files.cpp.
#pragma once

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

// The whole file, bytes as they are. Raises EFOpenError when it cannot be
// opened or read, or is a directory.
std::string ReadWholeFile(const std::string& FileName);

// The whole file as a read-only view, mapped into memory where it can be (a
// regular file) and read otherwise, for large inputs read once: the bytes
// are not copied. Raises EFOpenError as ReadWholeFile does. The view is
// valid while the object lives; a file changed meanwhile by someone else may
// show the change.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& FileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::string_view Data() const noexcept { return FData; }

 private:
  void* FMap = nullptr;
  std::string FCopy;
  std::string_view FData;
};

// Replaces (or creates) FileName with Data, atomically as described above.
// Raises EFCreateError; the old file is then untouched.
void WriteFileAtomically(const std::string& FileName, std::string_view Data);

// The same for output made piece by piece, so that it need not be held
// whole: Write appends to the temporary file, and what is written goes on
// its way to the disk while the caller makes the rest, so that Commit's
// sync waits only for the last pieces. Commit puts the file in place; an
// object destroyed without a Commit (an exception on the way) removes the
// temporary file and leaves FileName as it was. Every failure raises
// EFCreateError naming FileName.
//
//   TAtomicFileWriter out("module.dfm");
//   while (...) out.Write(piece);
//   out.Commit();
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& FileName);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(std::string_view Data);
  void Commit();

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
