// The package format: package information and the unit table.
#include "platform/designtime/Packages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PackageInfo, RoundTripsAndKeepsOrderAndCapitals) {
  korvane::TPackageInfo info;
  info.Flags = korvane::pfPackage | korvane::pfDesignOnly;
  info.Requires = {{"VclSmp40"}, {"vcl40"}};
  info.Contains = {{"Korvane", korvane::ufMainUnit | korvane::ufPackageUnit}, {"utConsts", 0x10}};
  const std::string bytes = korvane::WritePackageInfo(info);
  EXPECT_EQ(bytes.size() % 4, 0u);
  const korvane::TPackageInfo back = korvane::ReadPackageInfo(bytes, "test");
  EXPECT_EQ(back.Flags, info.Flags);
  ASSERT_EQ(back.Requires.size(), 2u);
  EXPECT_EQ(back.Requires[0].Name, "VclSmp40");
  EXPECT_EQ(back.Requires[0].Hash, korvane::PackageNameHash("VCLSMP40"));
  ASSERT_EQ(back.Contains.size(), 2u);
  EXPECT_EQ(back.Contains[1].Flags, 0x10);
}

TEST(PackageInfo, DamagedBytesAreReportedWithTheirOffset) {
  korvane::TPackageInfo info;
  info.Requires = {{"vcl40"}};
  info.Contains = {{"Unit1"}};
  const std::string good = korvane::WritePackageInfo(info);
  struct Case {
    std::string Bytes;
    const char* Message;
  };
  std::string badHash = good;
  badHash[8] = static_cast<char>(badHash[8] ^ 1);
  std::string hugeCount = good;
  hugeCount[4] = '\x7f';
  const Case cases[] = {
      {good.substr(0, 3), "the flags runs past the end"},
      {hugeCount, "required packages cannot fit"},
      {badHash, "the hash of required package vcl40 is not its name's"},
      {good.substr(0, 12), "has no terminating zero"},
      {good + std::string(4, '\0'), "bytes after the last unit"},
  };
  for (const Case& c : cases) {
    try {
      korvane::ReadPackageInfo(c.Bytes, "Pkg.so");
      ADD_FAILURE() << c.Message;
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find("Pkg.so: bad package information at offset"), std::string::npos);
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

TEST(PackageInfo, UnitTableFailuresFinalizeWhatWasInitialized) {
  static std::string log;
  log.clear();
  struct Units {
    static void InitA() { log += "+A"; }
    static void FinA() { log += "-A"; }
    static void InitB() { throw EInvalidOperation("B fails"); }
    static void FinB() { log += "-B"; }
  };
  const korvane::TPackageUnitEntry units[] = {{&Units::InitA, &Units::FinA},
                                              {&Units::InitB, &Units::FinB}};
  const korvane::TPackageInfoTable table{2, units};
  EXPECT_THROW(korvane::InitializePackage(&table), EInvalidOperation);
  EXPECT_EQ(log, "+A-A");
  log.clear();
  korvane::FinalizePackage(&table);
  EXPECT_EQ(log, "-B-A");
}

}  // namespace
