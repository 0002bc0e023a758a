// korvane package info, and how the host finds a package by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/BuildInfo.h"
#include "host/Commands.h"
#include "platform/designtime/Packages.h"

namespace {

using korvane::host::FindPackage;
using korvane::host::PrintPackageInfo;

// The one-directory search path shared by the two tests that load fixture packages.
const std::vector<std::string> kFixtures{KORVANE_TEST_PACKAGE_DIR};

TEST(KorvanePackageInfo, ShowsInformationUnitsResourcesAndRegistrations) {
  std::ostringstream out, err;
  ASSERT_EQ(PrintPackageInfo("KvTest", kFixtures, out, err), korvane::host::ExitSuccess)
      << err.str();
  const std::string text = out.str();
  // Each fragment is looked up on its own, so the order between them is not checked, but the
  // column spacing and newlines inside each one are exact.
  for (const char* line :
       {"Description: Loader test\n", "Flags: 0x4C000002 (package, design-only, producer 3)\n",
        "Requires: vcl40\n", "  KvTest     0x03 (main, package)\n",
        "Unit table: 3 units, initialized in this order\n",
        "  2  korvane::units::System::Initialization()  korvane::units::System::Finalization()\n",
        "  RCDATA  DESCRIPTION         0    24\n",
        "  palette page \"Test Page\": TKvTestComponent\n",
        "  component editor TKvTestEditor for TKvTestComponent and its descendants\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  EXPECT_EQ(err.str(), "");
}

TEST(KorvanePackageInfo, AModuleThatFailsToLoadIsBadInput) {
  std::ostringstream out, err;
  EXPECT_EQ(PrintPackageInfo("KvTestThrows", kFixtures, out, err), korvane::host::ExitBadInput);
  EXPECT_NE(err.str().find("Register of unit KvTestReg failed"), std::string::npos) << err.str();
  // A failed load must leave no partial report: the reason goes to err and nothing reaches out.
  EXPECT_EQ(out.str(), "");
}

TEST(KorvanePackageInfo, NamesAreLookedUpInTheSearchPathInOrder) {
  const std::string dir = KORVANE_TEST_PACKAGE_DIR;
  // The first directory has no match, so the search must go on to the second. The bare name also
  // gains its .so suffix here, while the next check shows that a suffix already given is not
  // doubled.
  EXPECT_EQ(FindPackage("KvTest", {"/nonexistent", dir}), dir + "/KvTest.so");
  EXPECT_EQ(FindPackage("KvTest.so", {dir}), dir + "/KvTest.so");
  EXPECT_EQ(FindPackage(dir + "/Missing.so", {}), dir + "/Missing.so");  // a path is taken as is
  try {
    // Reaching ADD_FAILURE means nothing was thrown. The message must list the directories in
    // search order.
    FindPackage("Nothing", {"/a", "/b"});
    ADD_FAILURE();
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message(), "No package Nothing in /a, /b");
  }
}

TEST(KorvanePackageInfo, TheBuildTreeIsSearchedOnlyFromTheBuildTree) {
  const std::string inBuild = std::string(korvane::host::BuildProgramDir) + "/korvane";
  const auto fromBuild = korvane::host::PackageSearchPath(inBuild);
  ASSERT_FALSE(fromBuild.empty());
  EXPECT_EQ(fromBuild.front(), korvane::host::BuildPackageDir);
  EXPECT_EQ(fromBuild.back(), korvane::host::PackageDir);
  const auto installed = korvane::host::PackageSearchPath("/opt/korvane/bin/korvane");
  // Counting over the whole list catches the build directory at any position, not just in front.
  EXPECT_EQ(std::count(installed.begin(), installed.end(), korvane::host::BuildPackageDir), 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(installed.front().rfind("/opt/korvane/", 0), 0u) << installed.front();
}

}  // namespace
