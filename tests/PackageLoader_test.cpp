// The package tools and the package loader, with the test packages of
// tests/fixtures/package.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/core/Resources.h"
#include "platform/designtime/DesignEditors.h"
#include "platform/designtime/PackageLoader.h"
#include "platform/designtime/Packages.h"
#include "tests/support/RecordingInterface.h"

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

// The class and message of the exception nested in E, or two empty texts.
std::pair<std::string, std::string> CauseOf(const EPackageError& E) {
  try {
    std::rethrow_if_nested(E);
  } catch (const Exception& cause) {
    return {cause.ClassName(), cause.Message()};
  }
  return {};
}

TEST(PackageLoader, AFailureOfThePackagesOwnCodeIsKeptAsTheCause) {
  struct Case {
    const char* File;
    std::pair<std::string, std::string> Cause;
  };
  const Case cases[] = {
      {"KvTestInitThrows.so", {"EInvalidOperation", "the test unit refuses to start"}},
      {"KvTestThrows.so", {"EComponentError", "the test package refuses to register"}},
      {"KvTestForeign.so", {}},  // the loader's own finding has no cause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    try {
      TPackageModule::Load(Fixture(c.File));
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_EQ(CauseOf(e), c.Cause) << e.Message();
    }
  }
}

TEST(PackageLoader, AFailingFinalizeIsRaisedByUnloadOrShownByTheDestructor) {
  const RegistryState before = State();
  const std::string failure = "Package " + Fixture("KvTestFinalizeThrows.so") +
                              ": Finalize failed: the test unit refuses to stop";
  korvane::test::RecordingScope ui;
  testing::internal::CaptureStderr();
  {
    auto package = TPackageModule::Load(Fixture("KvTestFinalizeThrows.so"));
    try {
      package->Unload();
      ADD_FAILURE() << "unloaded without a word";
    } catch (const EPackageError& e) {
      EXPECT_EQ(e.Message(), failure);
      EXPECT_EQ(CauseOf(e).first, "EInvalidOperation");
    }
    EXPECT_EQ(State(), before);
  }  // released already: nothing more to report
  EXPECT_TRUE(ui->Of(korvane::test::Shown::Exception).empty());

  { auto package = TPackageModule::Load(Fixture("KvTestFinalizeThrows.so")); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const auto shown = ui->Of(korvane::test::Shown::Exception);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].className, "EPackageError");
  EXPECT_EQ(shown[0].text, failure);
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "DESCRIPTION"));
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

}  // namespace
