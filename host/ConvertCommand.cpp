// korvane convert: form files from text to binary and back.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/Commands.h"
#include "platform/FormStream.h"

namespace korvane::host {

namespace {

std::string SystemError() {
  return std::strerror(errno);
}

// A file descriptor that is closed, and a temporary file that is removed,
// unless the write completed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string pathTemplate) : FPath(std::move(pathTemplate)) {
    FFd = mkstemp(FPath.data());
    FCreated = FFd >= 0;
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (FFd >= 0)
      close(FFd);
    if (FCreated && !FKept)
      unlink(FPath.c_str());
  }
  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  // Closes the descriptor; false (errno set) when the close reports an error.
  bool Close() {
    const int fd = FFd;
    FFd = -1;
    return close(fd) == 0;
  }
  void Keep() { FKept = true; }

 private:
  std::string FPath;
  int FFd = -1;
  bool FCreated = false;
  bool FKept = false;
};

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EReadError(path + ": cannot open: " + SystemError());
  std::string data;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw EReadError(path + ": is a folder, not a form file");
  }
  if (st.st_size > 0)
    data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const std::string reason = SystemError();
      close(fd);
      throw EReadError(path + ": cannot read: " + reason);
    }
    if (n == 0)
      break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

void WriteFileAtomically(const std::string& path, std::string_view data) {
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = ".";
  TTemporaryFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  if (!temp.Valid())
    throw EWriteError(path + ": cannot create a temporary file in " + folder.string() + ": " +
                      SystemError());
  // The new file gets the old one's permissions, or the usual ones for a new file.
  struct stat st {};
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(temp.Fd(), mode);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(temp.Fd(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EWriteError(path + ": cannot write: " + SystemError());
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(temp.Fd()) != 0)
    throw EWriteError(path + ": cannot write: " + SystemError());
  if (!temp.Close())
    throw EWriteError(path + ": cannot write: " + SystemError());
  if (rename(temp.Path().c_str(), path.c_str()) != 0)
    throw EWriteError(path + ": cannot replace: " + SystemError());
  temp.Keep();
}

void ConvertFormFile(const TConvertOptions& options) {
  const std::string data = ReadWholeFile(options.Input);
  const TFormFormat from = DetectFormFormat(data);
  TFormFormat to = from == TFormFormat::Text ? TFormFormat::Binary : TFormFormat::Text;
  if (options.To == TConvertTarget::Text)
    to = TFormFormat::Text;
  else if (options.To == TConvertTarget::Binary)
    to = TFormFormat::Binary;

  // Every conversion goes through the binary stream; text in, text out
  // rewrites the file in the host's own style.
  std::string binary;
  if (from == TFormFormat::Text) {
    binary = ObjectTextToBinary(data, TTextReadOptions{options.Input, options.Encoding});
  } else if (to == TFormFormat::Binary) {
    // Binary to binary is read in full, so a bad stream is refused, and
    // written again in the smallest encodings.
    binary = ObjectTextToBinary(ObjectBinaryToText(data, options.Input),
                                TTextReadOptions{options.Input, {}});
  }
  std::string output;
  if (to == TFormFormat::Text)
    output = from == TFormFormat::Text ? ObjectBinaryToText(binary, options.Input)
                                       : ObjectBinaryToText(data, options.Input);
  else
    output = options.ResourceHeader ? WithResourceHeader(binary) : std::move(binary);
  WriteFileAtomically(options.Output, output);
}

void AddConvertCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TConvertOptions>();
  auto to = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "convert",
      "Convert a form file between its text form and its binary form stream. The input's form "
      "is told by its content; the output is written whole or not at all.");
  cmd->add_option("IN", options->Input, "the form file to read (text or binary)")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("OUT", options->Output, "the file to write; replaced only on success")
      ->required();
  cmd->add_option("--to", *to, "the form to write (default: the form the input is not in)")
      ->check(CLI::IsMember({"text", "binary"}));
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of a text input that is not UTF-8 (any name iconv knows, "
                  "such as CP1252 or GBK)");
  cmd->add_flag("--resource-header", options->ResourceHeader,
                "write binary output with the resource header that binary form files on disk "
                "carry");
  cmd->callback([options, to, &exitCode] {
    options->To = *to == "text"     ? TConvertTarget::Text
                  : *to == "binary" ? TConvertTarget::Binary
                                    : TConvertTarget::Other;
    if (options->ResourceHeader && options->To == TConvertTarget::Text)
      throw CLI::ValidationError("--resource-header", "applies to binary output only");
    try {
      ConvertFormFile(*options);
      exitCode = ExitSuccess;
    } catch (const EWriteError& e) {
      std::cerr << "korvane convert: " << e.Message() << '\n';
      exitCode = ExitFailure;
    } catch (const EFilerError& e) {
      std::cerr << "korvane convert: " << e.Message() << '\n';
      exitCode = ExitBadInput;
    }
  });
}

}  // namespace korvane::host
