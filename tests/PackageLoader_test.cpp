// The package tools and the package loader, with the test packages of
// tests/fixtures/package.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/designtime/DesignEditors.h"
#include "platform/designtime/PackageLoader.h"
#include "platform/designtime/PackageLoaderPort.h"
#include "platform/designtime/Packages.h"
#include "tests/support/RecordingInterface.h"

namespace {

using korvane::TPackageModule;

// The returned path is also what the loader puts in its messages, so the tests search for the
// whole of it there, not just for the file name.
std::string Fixture(const std::string& name) {
  return std::string(KORVANE_TEST_PACKAGE_DIR) + "/" + name;
}

// What the host's registries hold, to see that a failed load left them so.
struct RegistryState {
  // Only the counts are compared, so an entry swapped for another of the same kind would go
  // unnoticed.
  std::size_t palette, componentEditors, propertyEditors;
  // True while string 64000 is not found. A test package's resources that stay behind after a
  // failed load would turn it to false.
  bool strings;
  bool operator==(const RegistryState&) const = default;
};

// The braces fill RegistryState by position, so the values must follow the order of its fields.
RegistryState State() {
  const auto& r = korvane::DesignRegistry();
  return {r.Palette().size(), r.ComponentEditors().size(), r.PropertyEditors().size(),
          LoadStr(64000).empty()};
}

// The inner block sets the package's lifetime: what it registered is looked at inside, and its
// destructor at the closing brace must bring back the state taken before the load.
TEST(PackageLoader, LoadsRegistersAndReleases) {
  const RegistryState before = State();
  {
    auto package = TPackageModule::Load(Fixture("KvTest.so"));
    EXPECT_EQ(package->Description(), "Loader test");
    EXPECT_TRUE(package->Info().DesignOnly());
    EXPECT_EQ(package->RegisteredUnits(), std::vector<std::string>{"KvTestReg"});
    const auto pages = korvane::DesignRegistry().PalettePages();
    // An assertion that ends the test, because back() on an empty list of pages would be
    // undefined.
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().Name, "Test Page");
    // The class record comes from the loaded module, so it is used only inside this block.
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

// The second load ends at once, while the first is still held. Releasing it must take away only
// its own share, so the string is still found afterwards.
TEST(PackageLoader, LoadsTwiceAndCountsItsUnits) {
  auto first = TPackageModule::Load(Fixture("KvTest.so"));
  { auto second = TPackageModule::Load(Fixture("KvTest.so")); }
  // The first one's resources stay while it is loaded.
  EXPECT_EQ(LoadStr(64000), "Test package string");
}

TEST(PackageLoader, ResourcesAreReadWithoutRunningTheModule) {
  korvane::TPackageLoadOptions options;
  // Without registration the load leaves the palette as it was, while the package's resources and
  // unit table can still be read.
  options.Register = false;
  const RegistryState before = State();
  auto package = TPackageModule::Load(Fixture("KvTest.so"), options);
  EXPECT_EQ(State().palette, before.palette);
  bool info = false;
  for (const auto& r : package->Resources())
    info = info || r.Key.Name == korvane::TResourceName("PACKAGEINFO");
  EXPECT_TRUE(info);
  // The table counts the units that register nothing as well: three here, though the first test
  // finds KvTestReg alone among the registered units.
  EXPECT_EQ(package->UnitTable()->UnitCount, 3);
}

// File is a name in the fixture folder. Message is a fragment to be found somewhere in the error's
// text, not the whole of it.
struct LoadFault {
  const char* File;
  const char* Message;
};

TEST(PackageLoader, EveryFailureNamesTheModuleAndLeavesTheRegistries) {
  // The rows fail at different points: at the file itself, its resources, its kind, a required
  // package, a missing export, Initialize and Register. The last ones fail after the package's own
  // code has begun to run, when there may be more to undo.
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
      // Reached only if nothing was thrown. It records a failure without throwing, so the loop
      // goes on with the next row.
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find(Fixture(f.File)), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(f.Message), std::string::npos) << e.Message();
    }
    // Checked after each row, so that a row that leaves something behind is named by its trace and
    // does not spoil the next one's starting point.
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "DESCRIPTION"));
  }
}

// The class and message of the exception nested in E, or two empty texts.
std::pair<std::string, std::string> CauseOf(const EPackageError& E) {
  try {
    // Does nothing when E carries no nested exception, and control then falls through to the empty
    // pair. A nested exception that is not an Exception would pass the handler below and leave the
    // function.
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
  // Cause holds the class name and the message as CauseOf returns them. The empty pair of the last
  // row equals its answer for an error with nothing nested.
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
  // The whole message is compared in both halves of the test, so Unload and the destructor must
  // report the failure in the same words.
  const std::string failure = "Package " + Fixture("KvTestFinalizeThrows.so") +
                              ": Finalize failed: the test unit refuses to stop";
  // Records what is shown to the user. It must be in place before the packages are loaded, because
  // the second failure comes from a destructor and can be seen only here.
  korvane::test::RecordingScope ui;
  // The capture spans both halves and ends at GetCapturedStderr, which must be called, since
  // googletest allows one capture of stderr at a time.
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
    // Checked while the package object still exists, so it is Unload that released everything,
    // even though it threw.
    EXPECT_EQ(State(), before);
  }  // released already: nothing more to report
  EXPECT_TRUE(ui->Of(korvane::test::Shown::Exception).empty());

  { auto package = TPackageModule::Load(Fixture("KvTestFinalizeThrows.so")); }
  // The package above was never unloaded by hand, so its destructor met the failure. That must be
  // shown once as an exception and not written to stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const auto shown = ui->Of(korvane::test::Shown::Exception);
  // Ends the test unless there is exactly one record, because shown[0] is read next.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].className, "EPackageError");
  EXPECT_EQ(shown[0].text, failure);
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "DESCRIPTION"));
}

TEST(PackageLoader, AFileThatIsNoModuleIsRefused) {
  const std::string where = "x.so";
  // The text is longer than the 64 bytes of an ELF header, so it has to be refused for its missing
  // signature and not for its length.
  EXPECT_THROW(korvane::FindModuleSection("not an ELF file at all, but long enough to be read as "
                                          "one if nobody checked the signature",
                                          ".korvane.resources", where),
               EPackageError);
  // Exactly the size of a 64-bit ELF header, with nothing after it.
  std::string elf(64, '\0');
  // The signature is followed by 2 for 64-bit and 1 for little-endian. The literal is split after
  // \x7f because the E of ELF is a hex digit and would be read as part of the escape.
  elf.replace(0, 6,
              "\x7f"
              "ELF\x02\x01");
  elf[0x28] = 0x40;  // section headers right after the header...
  // The size of one section header. Ten of them from offset 64 would end at 64 + 10 * 64 = 704,
  // but the file ends at 64.
  elf[0x3A] = 64;
  elf[0x3C] = 10;  // ...ten of them, which the file does not hold
  EXPECT_THROW(korvane::FindModuleSection(elf, ".korvane.resources", where), EPackageError);
}

// --- Modules that must not reach the host ------------------------------------

// A module's bytes with its headers at hand, to damage them.
struct TModuleBytes {
  // The whole file. Every position in this struct is an offset into it and not an address in
  // memory.
  std::string Bytes;

  explicit TModuleBytes(const std::string& FileName) : Bytes(korvane::ReadWholeFile(FileName)) {}

  // Copies the bytes out, since At need not be aligned for T. There is no range check: At +
  // sizeof(T) must lie within Bytes, and T must be a plain type.
  template <class T>
  T Get(std::size_t At) const {
    T v;
    std::memcpy(&v, Bytes.data() + At, sizeof v);
    return v;
  }
  // The type of V decides how many bytes are written, so callers spell it out, as in
  // std::uint16_t{1000} for the two bytes of e_phnum. A plain int would overwrite the field after
  // it.
  template <class T>
  void Set(std::size_t At, const T& V) {
    std::memcpy(Bytes.data() + At, &V, sizeof V);
  }
  // Read anew on each call, so changes made to the header through Set are seen at once.
  Elf64_Ehdr Header() const { return Get<Elf64_Ehdr>(0); }
  // A program header takes 56 bytes: with the table at offset 64, the one with index 2 is at 64 +
  // 2 * 56 = 176.
  std::size_t SegmentAt(int I) const {
    return Header().e_phoff + std::size_t(I) * sizeof(Elf64_Phdr);
  }
  // The program header of the first segment of Type.
  std::size_t Segment(std::uint32_t Type) const {
    for (int i = 0; i < Header().e_phnum; ++i) {
      if (Get<Elf64_Phdr>(SegmentAt(i)).p_type == Type)
        return SegmentAt(i);
    }
    // Throwing ends the test when a fixture lacks the segment, instead of letting a row damage
    // some other place.
    throw std::runtime_error("no such segment");
  }
  // The first offset of the dynamic section and the one just past its end, taken from the program
  // header, not from the section headers.
  std::pair<std::size_t, std::size_t> DynamicRange() const {
    const auto d = Get<Elf64_Phdr>(Segment(PT_DYNAMIC));
    return {d.p_offset, d.p_offset + d.p_filesz};
  }
  // Where the dynamic entry Tag is in the file.
  std::size_t Entry(std::int64_t Tag) const {
    // Stops at the first entry with the tag, so a later one with the same tag is neither found nor
    // changed by SetEntry and Retag.
    for (auto [at, end] = DynamicRange(); at < end; at += sizeof(Elf64_Dyn)) {
      if (Get<Elf64_Dyn>(at).d_tag == Tag)
        return at;
    }
    throw std::runtime_error("no such dynamic entry");
  }
  void SetEntry(std::int64_t Tag, std::uint64_t Value) {
    Set(Entry(Tag) + offsetof(Elf64_Dyn, d_un), Value);
  }
  // The tag is the first field of an entry, so the entry's position is also the tag's. Giving it
  // another tag makes the old entry vanish without moving those after it.
  void Retag(std::int64_t Tag, std::int64_t NewTag) { Set(Entry(Tag), NewTag); }
  // The end of the module's resource section, in the file.
  std::size_t ResourcesEnd() const {
    // Subtracting Bytes.data() gives a file offset only because the section found is a view into
    // Bytes and not a copy.
    const auto section = korvane::FindModuleSection(Bytes, korvane::ResourceSectionName, "module");
    return static_cast<std::size_t>(section->data() + section->size() - Bytes.data());
  }
};

TEST(ModuleFileCheck, RefusesWhatTheDynamicLoaderWouldFollowOutsideTheModule) {
  struct Case {
    const char* Name;
    std::function<void(TModuleBytes&)> Damage;
    const char* Message;
  };
  // The first load segment. The message expected below, "load segment 0 (bytes 0 to", relies on
  // its starting at the beginning of the file.
  const auto load = [](TModuleBytes& m) { return m.Segment(PT_LOAD); };
  const Case cases[] = {
      {"cut after its resources", [](TModuleBytes& m) { m.Bytes.resize(m.ResourcesEnd()); },
       "lies outside the file"},
      {"a load segment longer than the file",
       [&](TModuleBytes& m) {
         // Both sizes are raised together, because a segment may not have more bytes in the file
         // than in memory. That leaves the end of the file, passed by one byte, as the only thing
         // wrong.
         m.Set(load(m) + offsetof(Elf64_Phdr, p_filesz), std::uint64_t{m.Bytes.size() + 1});
         m.Set(load(m) + offsetof(Elf64_Phdr, p_memsz), std::uint64_t{m.Bytes.size() + 1});
       },
       "load segment 0 (bytes 0 to"},
      {"a load segment misaligned",
       [&](TModuleBytes& m) { m.Set(load(m) + offsetof(Elf64_Phdr, p_align), std::uint64_t{3}); },
       "has the alignment 3"},
      {"too many program headers",
       [](TModuleBytes& m) { m.Set(offsetof(Elf64_Ehdr, e_phnum), std::uint16_t{1000}); },
       "1000 program headers"},
      {"another machine's",
       [](TModuleBytes& m) { m.Set(offsetof(Elf64_Ehdr, e_machine), std::uint16_t{EM_ARM}); },
       "built for another machine"},
      {"the dynamic segment outside the loaded ones",
       [](TModuleBytes& m) {
         // Only the address moves, by 256 MiB. The file offset stays, so it is the comparison with
         // the loaded segments that must notice.
         const std::size_t d = m.Segment(PT_DYNAMIC) + offsetof(Elf64_Phdr, p_vaddr);
         m.Set(d, m.Get<std::uint64_t>(d) + 0x10000000);
       },
       "lies outside the loaded part of the file"},
      {"a dynamic section without its end",
       [](TModuleBytes& m) {
         // Goes through all entries because a dynamic section may be padded with several DT_NULL
         // ones. Retag would change only the first and leave another to end the list.
         for (auto [at, end] = m.DynamicRange(); at < end; at += sizeof(Elf64_Dyn)) {
           if (m.Get<Elf64_Dyn>(at).d_tag == DT_NULL)
             m.Set(at, std::int64_t{DT_DEBUG});
         }
       },
       "has no end (DT_NULL)"},
      {"the string table outside", [](TModuleBytes& m) { m.SetEntry(DT_STRTAB, 0x7fff0000); },
       "its string table"},
      {"relocations without their entry size",
       [](TModuleBytes& m) { m.Retag(DT_RELAENT, DT_DEBUG); }, "has DT_RELA but no DT_RELAENT"},
      {"relocations read from the symbol table",
       [](TModuleBytes& m) {
         // The address itself lies within the module, so what gives this row away is the symbols
         // read as relocation entries.
         m.SetEntry(DT_RELA, m.Get<Elf64_Dyn>(m.Entry(DT_SYMTAB)).d_un.d_ptr);
       },
       "relocation"},
      {"a damaged hash table",
       [](TModuleBytes& m) {
         const auto address = m.Get<Elf64_Dyn>(m.Entry(DT_GNU_HASH)).d_un.d_ptr;
         // The hash table lies in the first segment, mapped from the file's start.
         m.Set(address + 8, std::uint32_t{3});  // the filter's size
       },
       "symbol hash table has a damaged header"},
      {"an initializer list without its size",
       [](TModuleBytes& m) { m.Retag(DT_INIT_ARRAYSZ, DT_DEBUG); },
       "has DT_INIT_ARRAY but no DT_INIT_ARRAYSZ"},
  };
  const std::string file = Fixture("KvTest.so");
  // The untouched module has to pass first, or the refusals below would say nothing about the
  // damage.
  EXPECT_NO_THROW(korvane::port::CheckModuleFile(korvane::ReadWholeFile(file), file));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Read afresh for each row, so the damage does not add up.
    TModuleBytes m(file);
    c.Damage(m);
    try {
      korvane::port::CheckModuleFile(m.Bytes, "Package x.so");
      ADD_FAILURE() << "accepted";
    } catch (const EPackageError& e) {
      // With the start position 0, rfind can match only at the very beginning, so this checks a
      // prefix.
      EXPECT_EQ(e.Message().rfind("Package x.so: not a loadable module: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

// A folder of the test's own for copies of modules and the probe cache.
class PackageProbe : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane-probe-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The subfolder cache is not created here, so a load that records a module must make it
    // itself.
    options_.ProbeCache = (dir_ / "cache" / "probed-modules").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // copy_file fails if the target exists, so each name can be used once in a test.
  std::string Copy(const std::string& From, const std::string& Name) {
    const std::string to = (dir_ / Name).string();
    std::filesystem::copy_file(From, to);
    return to;
  }
  std::filesystem::path dir_;
  korvane::TPackageLoadOptions options_;
};

TEST_F(PackageProbe, AModuleThatCrashesOrHangsWhenOpenedIsRefusedAndTheHostGoesOn) {
  // The message gives whole seconds, so these 1500 ms appear in it as 2 s.
  options_.ProbeTimeout = std::chrono::milliseconds(1500);
  const LoadFault faults[] = {
      {"KvTestCrashes.so", "is refused: the module crashed while loading: SIGSEGV"},
      {"KvTestHangs.so", "is refused: the module did not finish loading within 2 s"},
  };
  for (const LoadFault& f : faults) {
    SCOPED_TRACE(f.File);
    const RegistryState before = State();
    try {
      TPackageModule::Load(Fixture(f.File), options_);
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find("Package " + Fixture(f.File)), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(f.Message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(State(), before);
    // A refusal is not remembered: the module is probed again next time.
    EXPECT_FALSE(std::filesystem::exists(options_.ProbeCache));
  }
}

TEST_F(PackageProbe, AModuleThatCameThroughIsOpenedWithoutAProbeUntilItChanges) {
  const std::string module = Copy(Fixture("KvTest.so"), "KvTest.so");
  // The package is released at once. What remains of this load is the record in the cache.
  TPackageModule::Load(module, options_);
  ASSERT_TRUE(std::filesystem::exists(options_.ProbeCache));

  // With no probe to run, only what was probed before is opened.
  korvane::TPackageLoadOptions noProbe = options_;
  // The copied options keep the same cache but name a program that does not exist, so a load can
  // succeed only where no probe is started.
  noProbe.ProbeProgram = (dir_ / "no-such-probe").string();
  EXPECT_NO_THROW(TPackageModule::Load(module, noProbe));
  // Its bytes are those of the module already recorded, so this shows that equal contents do not
  // spare another file its probe.
  const std::string other = Copy(Fixture("KvTest.so"), "Other.so");
  try {
    TPackageModule::Load(other, noProbe);
    ADD_FAILURE() << "loaded without its probe";
  } catch (const EPackageError& e) {
    EXPECT_NE(e.Message().find("is refused: the probe program " + noProbe.ProbeProgram +
                               " could not be started"),
              std::string::npos)
        << e.Message();
  }
  // The same file changed in place is a module not seen before.
  {
    TModuleBytes m(module);
    // Flips one bit of the last byte. The length stays the same, so the size alone would not tell
    // the two files apart.
    m.Bytes.back() ^= 1;
    korvane::WriteFileAtomically(module, m.Bytes);
  }
  EXPECT_THROW(TPackageModule::Load(module, noProbe), EPackageError);
}

TEST_F(PackageProbe, ADamagedCacheOnlyMeansProbingAgain) {
  // The test writes the cache before any load does, so it has to make the folder.
  std::filesystem::create_directories(dir_ / "cache");
  korvane::WriteFileAtomically(options_.ProbeCache, "garbage\n1 2 3\n\xff\xfe\n");
  EXPECT_NO_THROW(TPackageModule::Load(Fixture("KvTest.so"), options_));
  // The heading was not in the garbage, so the loader has written the cache itself after its
  // probe.
  EXPECT_NE(korvane::ReadWholeFile(options_.ProbeCache).find("# device inode"), std::string::npos);
}

// Single bytes of the program headers and of the dynamic section changed,
// and the file cut at its resources: each try is refused or loads, and the
// host lives on. The test takes a sample of the positions and values;
// KORVANE_MODULE_MUTATIONS=all (scripts/module-mutations.sh) tries them all.
TEST_F(PackageProbe, ADamagedModuleIsRefusedOrLoadsAndNeverTakesTheHostDown) {
  // The variable is tested first because a std::string must not be made from a null pointer.
  const bool all = std::getenv("KORVANE_MODULE_MUTATIONS") &&
                   std::string(std::getenv("KORVANE_MODULE_MUTATIONS")) == "all";
  const std::string original = Fixture("KvTest.so");
  const TModuleBytes pristine(original);
  const Elf64_Ehdr h = pristine.Header();
  std::vector<std::size_t> positions;
  // Collects the offset of each byte in the program header table. The loop below adds those of the
  // dynamic section, so one index runs over both.
  for (std::size_t at = h.e_phoff; at < h.e_phoff + h.e_phnum * sizeof(Elf64_Phdr); ++at)
    positions.push_back(at);
  const auto [dynamic, dynamicEnd] = pristine.DynamicRange();
  for (std::size_t at = dynamic; at < dynamicEnd; ++at)
    positions.push_back(at);
  const unsigned char values[] = {0x00, 0xFF, 0x01, 0x80, 0x10};
  options_.ProbeCache.clear();  // every try is a module of its own
  options_.ProbeTimeout = std::chrono::milliseconds(5000);
  options_.Register = false;

  int tries = 0, refused = 0;
  // Writes the bytes to a file with a number of its own and loads it. Being refused and loading
  // are both fine. An exception of another type is not caught here and fails the test.
  const auto attempt = [&](const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string file = (dir_ / ("try" + std::to_string(tries++) + ".so")).string();
    korvane::WriteFileAtomically(file, bytes);
    try {
      TPackageModule::Load(file, options_);
    } catch (const EPackageError& e) {
      ++refused;
      if (all)
        std::printf("%s: %s\n", what.c_str(), e.Message().c_str());
    }
  };
  // The resources are still complete at this cut, so the file can be recognised as a package
  // although the rest of it is gone.
  attempt(pristine.Bytes.substr(0, pristine.ResourcesEnd()), "cut after its resources");
  attempt(pristine.Bytes.substr(0, pristine.Bytes.size() / 2), "cut in half");
  // The sample: a spread of positions, each with one value; all of them
  // and every value in the full sweep.
  for (std::size_t i = 0; i < positions.size(); i += all ? 1 : 13) {
    for (std::size_t v = 0; v < std::size(values); ++v) {
      if (!all && v != i % std::size(values))
        continue;
      std::string bytes = pristine.Bytes;
      // The byte already has this value, so the try would only load the unchanged module.
      if (static_cast<unsigned char>(bytes[positions[i]]) == values[v])
        continue;
      bytes[positions[i]] = static_cast<char>(values[v]);
      attempt(bytes, Format("byte %d set to 0x%02X", positions[i], values[v]));
    }
  }
  // How many are refused is left open, since some changes do no harm. None at all would mean that
  // the damage never reached the checks.
  EXPECT_GT(refused, 0);
  if (all)
    std::printf("%d tries, %d refused\n", tries, refused);
}

}  // namespace
