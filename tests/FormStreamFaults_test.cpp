// Regression tests for faults found by fuzzing the form-file conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/streaming/FormStream.h"

namespace {

// A header's first byte tells a flags prefix (F0..FF) from the length of the
// class name, so a class name of 240 bytes or more needs a prefix of its own
// to read back as a class name.
TEST(FormStreamFaults, LongClassNamesSurviveTheRoundTrip) {
  for (std::size_t length : {239u, 240u, 247u, 255u}) {
    SCOPED_TRACE(length);
    const std::string className = "T" + std::string(length - 1, 'x');
    const std::string text = "object Ls: " + className + "\nend\n";
    const std::string binary = korvane::ObjectTextToBinary(text, {"long.dfm", ""});
    const std::string back = korvane::ObjectBinaryToText(binary, "long.bin");
    EXPECT_EQ(back, text);
    EXPECT_EQ(korvane::ObjectTextToBinary(back, {"long.dfm", ""}), binary);
    korvane::TBinaryFormReader reader(binary, "long.bin");
    reader.ReadSignature();
    const korvane::TComponentHeader header = reader.ReadComponentHeader();
    EXPECT_EQ(header.ClassName, className);
    EXPECT_EQ(header.Name, "Ls");
    EXPECT_EQ(header.Flags, 0);
  }
}

}  // namespace
