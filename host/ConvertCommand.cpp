// korvane convert: form files from text to binary and back.
#include <iostream>

#include "host/Commands.h"
#include "host/TextTable.h"
#include "platform/Files.h"
#include "platform/FormStream.h"

namespace korvane::host {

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
      std::cerr << "korvane convert: " << Printable(e.Message()) << '\n';
      exitCode = ExitFailure;
    } catch (const EFilerError& e) {
      std::cerr << "korvane convert: " << Printable(e.Message()) << '\n';
      exitCode = ExitBadInput;
    }
  });
}

}  // namespace korvane::host
