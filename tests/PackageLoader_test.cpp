// The package tools and the package loader, with the test packages of
// tests/fixtures/package.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Resources.h"
#include "platform/designtime/DesignEditors.h"
#include "platform/designtime/PackageLoader.h"
#include "platform/designtime/Packages.h"

namespace {

using korvane::TPackageModule;

std::string Fixture(const std::string& name) {
  return std::string(KORVANE_TEST_PACKAGE_DIR) + "/" + name;
}

// What the host's registries hold, to see that a failed load left them so.
struct RegistryState {
  std::size_t palette, componentEditors, propertyEditors;
  bool strings;
  bool operator==(const RegistryState&) const = default;
};

RegistryState State() {
  const auto& r = korvane::DesignRegistry();
  return {r.Palette().size(), r.ComponentEditors().size(), r.PropertyEditors().size(),
          LoadStr(64000).empty()};
}

TEST(PackageLoader, LoadsRegistersAndReleases) {
  const RegistryState before = State();
  {
    auto package = TPackageModule::Load(Fixture("KvTest.so"));
    EXPECT_EQ(package->Description(), "Loader test");
    EXPECT_TRUE(package->Info().DesignOnly());
    EXPECT_EQ(package->RegisteredUnits(), std::vector<std::string>{"KvTestReg"});
    const auto pages = korvane::DesignRegistry().PalettePages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().Name, "Test Page");
    const TClass component = pages.back().Classes.at(0);
    EXPECT_STREQ(component->Name, "TKvTestComponent");
    // Its editors are the host's look-ups' answers now.
    EXPECT_STREQ(korvane::DesignRegistry().FindComponentEditor(component)->Class->Name,
                 "TKvTestEditor");
    const korvane::TPropInfo* caption = korvane::GetPropInfo(component, "Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(korvane::FindPropertyEditorClass(*caption, component)->Class->Name,
                 "TKvCaptionProperty");
    // The class records are the host's: the module's component derives from
    // the host's TComponent.
    EXPECT_TRUE(component->InheritsFrom(TComponent::StaticClass()));
    // Its resources and strings are found while it is loaded.
    EXPECT_EQ(LoadStr(64000), "Test package string");
    EXPECT_TRUE(korvane::FindResource(korvane::rtRCData, "PACKAGEINFO"));
  }
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "PACKAGEINFO"));
}

TEST(PackageLoader, LoadsTwiceAndCountsItsUnits) {
  auto first = TPackageModule::Load(Fixture("KvTest.so"));
  { auto second = TPackageModule::Load(Fixture("KvTest.so")); }
  // The first one's resources stay while it is loaded.
  EXPECT_EQ(LoadStr(64000), "Test package string");
}

TEST(PackageLoader, ResourcesAreReadWithoutRunningTheModule) {
  korvane::TPackageLoadOptions options;
  options.Register = false;
  const RegistryState before = State();
  auto package = TPackageModule::Load(Fixture("KvTest.so"), options);
  EXPECT_EQ(State().palette, before.palette);
  bool info = false;
  for (const auto& r : package->Resources())
    info = info || r.Key.Name == korvane::TResourceName("PACKAGEINFO");
  EXPECT_TRUE(info);
  EXPECT_EQ(package->UnitTable()->UnitCount, 3);
}

struct LoadFault {
  const char* File;
  const char* Message;
};

TEST(PackageLoader, EveryFailureNamesTheModuleAndLeavesTheRegistries) {
  const LoadFault faults[] = {
      {"Missing.so", "no such file"},
      {"NotAPackage.so", "not a package (the module has no resources)"},
      {"KvTestRunTime.so", "not a design-time package"},
      {"KvTestForeign.so",
       "requires the package NoSuchPackage40, which this host does not provide"},
      {"KvTestNoFinalize.so", "the module does not export Finalize"},
      {"KvTestInitThrows.so", "Initialize failed: the test unit refuses to start"},
      {"KvTestThrows.so",
       "Register of unit KvTestReg failed: the test package refuses to register"},
  };
  for (const LoadFault& f : faults) {
    SCOPED_TRACE(f.File);
    const RegistryState before = State();
    try {
      TPackageModule::Load(Fixture(f.File));
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find(Fixture(f.File)), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(f.Message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "DESCRIPTION"));
  }
}

TEST(PackageLoader, AFileThatIsNoModuleIsRefused) {
  const std::string where = "x.so";
  EXPECT_THROW(korvane::FindModuleSection("not an ELF file at all, but long enough to be read as "
                                          "one if nobody checked the signature",
                                          ".korvane.resources", where),
               EPackageError);
  std::string elf(64, '\0');
  elf.replace(0, 6,
              "\x7f"
              "ELF\x02\x01");
  elf[0x28] = 0x40;  // section headers right after the header...
  elf[0x3A] = 64;
  elf[0x3C] = 10;  // ...ten of them, which the file does not hold
  EXPECT_THROW(korvane::FindModuleSection(elf, ".korvane.resources", where), EPackageError);
}

// ---------------------------------------------------------------------------
// Package information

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

// ---------------------------------------------------------------------------
// Resource images

TEST(ResourceImage, RoundTripsAndRejectsDamage) {
  const std::vector<korvane::TResourceEntry> entries{
      {{korvane::rtRCData, "NAME", 0}, "abc"}, {{korvane::rtString, std::uint16_t{7}, 1037}, ""}};
  const std::string image = korvane::WriteResourceImage(entries);
  const auto back = korvane::ReadResourceImage(image, "img");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Key, entries[0].Key);
  EXPECT_EQ(back[0].Data, "abc");
  EXPECT_EQ(back[1].Key, entries[1].Key);
  for (const std::size_t cut : {std::size_t{3}, std::size_t{11}, image.size() - 1})
    EXPECT_THROW(korvane::ReadResourceImage(image.substr(0, cut), "img"), EReadError) << cut;
  EXPECT_THROW(korvane::ReadResourceImage(image + "more", "img"), EReadError);
}

TEST(ResourceImage, RegistrationsAreCountedAndAllOrNothing) {
  const std::vector<korvane::TResourceEntry> entries{{{korvane::rtRCData, "COUNTED", 0}, "x"}};
  const std::string image = korvane::WriteResourceImage(entries);
  korvane::RegisterResourceImage(image, "a");
  korvane::RegisterResourceImage(image, "b");
  korvane::UnregisterResourceImage(image, "b");
  EXPECT_TRUE(korvane::FindResource(korvane::rtRCData, "COUNTED"));
  korvane::UnregisterResourceImage(image, "a");
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "COUNTED"));

  // A clash on the second resource leaves the first unregistered too.
  korvane::RegisterResource(korvane::rtRCData, "TAKEN", 0, "old");
  const std::string clash = korvane::WriteResourceImage(
      {{{korvane::rtRCData, "FRESH", 0}, "1"}, {{korvane::rtRCData, "TAKEN", 0}, "new"}});
  EXPECT_THROW(korvane::RegisterResourceImage(clash, "c"), EInvalidOperation);
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "FRESH"));
  korvane::UnregisterResource({korvane::rtRCData, "TAKEN", 0});
}

}  // namespace
