// korvane convert: form files from text to binary and back.
#include <iostream>

#include "host/Commands.h"
#include "host/TextTable.h"
#include "platform/core/Files.h"
#include "platform/streaming/FormStream.h"

namespace korvane::host {

namespace {

// The converters' output straight into the file being written, so that the
// disk writes while the rest is converted and the output is never held
// whole.
class TFileSink final : public TFormSink {
 public:
  explicit TFileSink(TAtomicFileWriter& File) : FFile(File) {}
  void Write(std::string_view Piece) override { FFile.Write(Piece); }

 private:
  TAtomicFileWriter& FFile;
};

}  // namespace

void ConvertFormFile(const TConvertOptions& options) {
  // Read whole rather than mapped: a mapped file cut while it is converted
  // would end the process; read, a change meanwhile is reported.
  TFileStamp read;
  const std::string input = ReadWholeFile(options.Input, &read);
  const std::string_view data = input;
  const TFormFormat from = DetectFormFormat(data);
  TFormFormat to = from == TFormFormat::Text ? TFormFormat::Binary : TFormFormat::Text;
  if (options.To == TConvertTarget::Text)
    to = TFormFormat::Text;
  else if (options.To == TConvertTarget::Binary)
    to = TFormFormat::Binary;

  if (options.Style != TConvertStyle::Input && to == TFormFormat::Binary)
    throw EReadError(options.Input + ": --style applies to text output, and the output is binary");

  // A failure on the way drops the file being written; the output is
  // replaced only by Commit. Converted in place, the file must still be the
  // one read when it is replaced.
  const bool inPlace = StampOf(options.Output).SameFile(read);
  TAtomicFileWriter file(options.Output, inPlace ? &read : nullptr);
  TFileSink sink(file);
  const TTextReadOptions textOptions{options.Input, options.Encoding};
  if (from == TFormFormat::Text && to == TFormFormat::Binary && !options.ResourceHeader) {
    ObjectTextToBinary(data, textOptions, sink);
    file.Commit();
    return;
  }

  // Every other conversion goes through the binary stream; text in, text
  // out rewrites the file in the host's layout and in the style it was
  // written in, unless another is asked for.
  std::string binary;
  TFormTextStyle style = TFormTextStyle::Newer();
  if (from == TFormFormat::Text) {
    binary = ObjectTextToBinary(data, textOptions, nullptr, &style);
  } else if (to == TFormFormat::Binary) {
    // Binary to binary is read in full, so a bad stream is refused, and
    // written again in the smallest encodings.
    binary = ObjectTextToBinary(ObjectBinaryToText(data, options.Input),
                                TTextReadOptions{options.Input, {}});
  }
  if (options.Style == TConvertStyle::Newer)
    style = TFormTextStyle::Newer();
  else if (options.Style == TConvertStyle::Older)
    style = TFormTextStyle::Older();
  if (to == TFormFormat::Text)
    ObjectBinaryToText(from == TFormFormat::Text ? std::string_view(binary) : data, options.Input,
                       style, sink);
  else
    file.Write(options.ResourceHeader ? WithResourceHeader(binary) : binary);
  file.Commit();
}

void AddConvertCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TConvertOptions>();
  auto to = std::make_shared<std::string>();
  auto style = std::make_shared<std::string>();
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
  cmd->add_option("--style", *style,
                  "the style of text output: newer (floats with 18 digits after the point, "
                  "quotes as #39, pieces of 64 characters) or older (floats with 15 significant "
                  "digits, quotes doubled, pieces of 255 characters); default: a text input's "
                  "own style, newer for a binary input")
      ->check(CLI::IsMember({"newer", "older"}));
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of a text input that is not UTF-8 (any name iconv knows, "
                  "such as CP1252 or GBK)");
  cmd->add_flag("--resource-header", options->ResourceHeader,
                "write binary output with the resource header that binary form files on disk "
                "carry");
  cmd->callback([options, to, style, &exitCode] {
    options->To = *to == "text"     ? TConvertTarget::Text
                  : *to == "binary" ? TConvertTarget::Binary
                                    : TConvertTarget::Other;
    options->Style = *style == "newer"   ? TConvertStyle::Newer
                     : *style == "older" ? TConvertStyle::Older
                                         : TConvertStyle::Input;
    if (options->ResourceHeader && options->To == TConvertTarget::Text)
      throw CLI::ValidationError("--resource-header", "applies to binary output only");
    if (options->Style != TConvertStyle::Input && options->To == TConvertTarget::Binary)
      throw CLI::ValidationError("--style", "applies to text output only");
    try {
      ConvertFormFile(*options);
      exitCode = ExitSuccess;
    } catch (const EWriteError& e) {
      exitCode = CommandFailed(std::cerr, "convert", e.Message(), ExitFailure);
    } catch (const EFilerError& e) {
      exitCode = CommandFailed(std::cerr, "convert", e.Message());
    }
  });
}

}  // namespace korvane::host
