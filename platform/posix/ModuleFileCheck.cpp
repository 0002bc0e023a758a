// The check of a module's file against what the dynamic loader takes on
// trust (PackageLoaderPort.h). The loader maps the load segments as the
// program headers say and then reads the dynamic section, the tables it
// points at and the relocations from memory without bounds: a changed byte
// there sends it outside the mapping (SIGSEGV, SIGBUS), into one of its
// assertions, or round a loop. Everything it would follow is checked here
// against the file and its segments first, with the reason named.
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/designtime/PackageLoaderPort.h"
#include "platform/designtime/Packages.h"

namespace korvane::port {

namespace {

// This system's machine and its relocation that adds the load address.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
// Relocations() compares the leading relocations against this type when the module gives a
// DT_RELACOUNT.
constexpr std::uint32_t kRelative = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
constexpr std::uint32_t kRelative = R_AARCH64_RELATIVE;
#else
// With no machine known there is no relocation type to compare with either: the test of e_machine
// and the walk over DT_RELACOUNT both ask for kMachine >= 0 first.
constexpr int kMachine = -1;  // not checked
constexpr std::uint32_t kRelative = 0;
#endif

// Bounds no module of this tool chain comes near; past them a count is a
// damaged field, and the loader would spend its time or memory on it.
constexpr std::uint64_t kMaxProgramHeaders = 256;
// 64 MiB.
constexpr std::uint64_t kMaxAlignment = std::uint64_t{1} << 26;
// 4 GiB. Once a load segment has passed this bound, the sum of its address and size can no longer
// wrap in the checks that follow.
constexpr std::uint64_t kMaxImageSpan = std::uint64_t{1} << 32;
constexpr std::uint64_t kMaxNeeded = 1024;
// One budget of 65536 steps for the needed and the defined versions together, inner chains
// included.
constexpr std::uint64_t kMaxVersionEntries = 1 << 16;

// A power of two has one bit set, so taking one away clears it: 8 & 7 is 0, while 12 & 11 is 8.
// Zero would pass that test as well and is ruled out first.
bool PowerOfTwo(std::uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// One object checks one file. The steps build on each other: the fields a step fills are what
// later steps look addresses up in, so a step may not be moved ahead of the one that fills them.
// The bytes and the name are referred to, not copied, and must outlive the object.
class TModuleCheck {
 public:
  TModuleCheck(std::string_view File, const std::string& Where) : FFile(File), FWhere(Where) {}

  void Run() {
    // Header() proves the program header table readable, Segments() turns it into the map of
    // loaded ranges, and Dynamic() translates addresses through that map.
    Header();
    Segments();
    Dynamic();
  }

 private:
  struct TRange {
    std::uint64_t Address, Size;
  };

  // Throws and so never returns: the code after a failed condition may take the condition as met.
  [[noreturn]] void Fail(const std::string& What) const {
    throw EPackageError(Format("%s: not a loadable module: %s", FWhere, What));
  }

  template <class T>
  T At(std::uint64_t Offset) const {
    // Copied rather than cast, because an offset taken from the file need not be aligned for T.
    // There is no bounds check here: the caller must have had the range accepted by InFile() or
    // FileOffset() before.
    T v;
    std::memcpy(&v, FFile.data() + Offset, sizeof v);
    return v;
  }

  bool InFile(std::uint64_t Offset, std::uint64_t Size) const {
    // The size is compared with what is left, since a sum could wrap. With a file of 100 bytes,
    // offset 90 and size 2^64-1 would add up to 89 and seem to fit; against the remaining 10 bytes
    // the size is refused.
    return Offset <= FFile.size() && Size <= FFile.size() - Offset;
  }

  void Header() {
    // The size comes first: the comparison of the magic bytes and the copy of the header both read
    // the front of the file.
    if (FFile.size() < sizeof(Elf64_Ehdr) || std::memcmp(FFile.data(), ELFMAG, SELFMAG) != 0)
      Fail("no ELF header");
    FHeader = At<Elf64_Ehdr>(0);
    const unsigned char* id = FHeader.e_ident;
    // The fields are copied as they stand, in the 64-bit layouts and without swapping bytes, so a
    // file of another class or byte order would be misread from here on.
    if (id[EI_CLASS] != ELFCLASS64 || id[EI_DATA] != ELFDATA2LSB)
      Fail("not a 64-bit little-endian module");
    if (id[EI_VERSION] != EV_CURRENT || FHeader.e_version != EV_CURRENT)
      Fail(Format("unknown ELF version %d", FHeader.e_version));
    if (FHeader.e_type != ET_DYN)
      Fail(Format("not a shared module (ELF type %d)", FHeader.e_type));
    if (kMachine >= 0 && FHeader.e_machine != kMachine)
      Fail(Format("built for another machine (ELF machine %d)", FHeader.e_machine));
    // The table is stepped through by sizeof(Elf64_Phdr) further on, which is right only when the
    // file's entries have that very size.
    if (FHeader.e_ehsize != sizeof(Elf64_Ehdr) || FHeader.e_phentsize != sizeof(Elf64_Phdr))
      Fail(Format("header sizes %d and %d, not those of this system", FHeader.e_ehsize,
                  FHeader.e_phentsize));
    if (FHeader.e_phnum == 0 || FHeader.e_phnum > kMaxProgramHeaders)
      Fail(Format("%d program headers", FHeader.e_phnum));
    // The count is at most 256 by now, and it is widened before the multiplication, so the size of
    // the table cannot overflow.
    if (FHeader.e_phoff % alignof(Elf64_Phdr) != 0 ||
        !InFile(FHeader.e_phoff, std::uint64_t{FHeader.e_phnum} * sizeof(Elf64_Phdr)))
      Fail(Format("its program headers (at byte %d) lie outside the file", FHeader.e_phoff));
  }

  void Segments() {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // The whole vector is filled before the loop below takes pointers into it for FLoads; a later
    // push_back could move the elements and leave those pointers dangling.
    for (int i = 0; i < FHeader.e_phnum; ++i)
      FSegments.push_back(At<Elf64_Phdr>(FHeader.e_phoff + std::uint64_t(i) * sizeof(Elf64_Phdr)));
    int dynamic = -1;
    for (std::size_t i = 0; i < FSegments.size(); ++i) {
      const Elf64_Phdr& p = FSegments[i];
      if (p.p_type != PT_LOAD)
        continue;
      const std::string name = Format("load segment %d", i);
      if (!InFile(p.p_offset, p.p_filesz))
        Fail(Format("%s (bytes %d to %d) lies outside the file (%d bytes)", name, p.p_offset,
                    p.p_offset + p.p_filesz, FFile.size()));
      if (p.p_filesz > p.p_memsz)
        Fail(Format("%s holds more of the file than of memory", name));
      // A segment is mapped in whole pages, so an alignment below the page size of the running
      // system cannot be honoured. The test for a power of two also keeps zero out of the
      // remainders taken next.
      if (!PowerOfTwo(p.p_align) || p.p_align < page || p.p_align > kMaxAlignment)
        Fail(Format("%s has the alignment %d", name, p.p_align));
      // A page of the file can be mapped only at an address with the same remainder. Address
      // 0x3df0 with offset 0x2df0 and alignment 0x1000 passes, both leaving 0xdf0; offset 0x2e00
      // would not.
      if (p.p_vaddr % p.p_align != p.p_offset % p.p_align)
        Fail(Format("%s: its address and its place in the file are not aligned alike", name));
      // The first half catches a sum that wraps round; without it a huge p_memsz could come out as
      // a small end and pass the second half.
      if (p.p_vaddr + p.p_memsz < p.p_vaddr || p.p_vaddr + p.p_memsz > kMaxImageSpan)
        Fail(Format("%s ends past the end of memory", name));
      if (!FLoads.empty()) {
        const Elf64_Phdr& last = *FLoads.back();
        // Load segments must ascend without overlap, though they may touch: after one at 0x1000
        // with 0x500 bytes, the next may start at 0x1500 or above. So a range that is not empty
        // lies in at most one of them, and the lookups can stop at the first match.
        if (p.p_vaddr < last.p_vaddr + last.p_memsz)
          Fail(Format("%s overlaps or precedes the one before it", name));
      }
      FLoads.push_back(&p);
    }
    if (FLoads.empty())
      Fail("no load segment");
    // A second pass, because a segment of another type may stand before the load segments that
    // contain it, and FLoads has to be complete to judge it.
    for (std::size_t i = 0; i < FSegments.size(); ++i) {
      const Elf64_Phdr& p = FSegments[i];
      // Load segments are done, and the other two describe no content that would have to lie
      // anywhere.
      if (p.p_type == PT_LOAD || p.p_type == PT_NULL || p.p_type == PT_GNU_STACK)
        continue;
      const std::string name = Format("segment %d (type 0x%x)", i, p.p_type);
      if (p.p_filesz > p.p_memsz)
        Fail(Format("%s holds more of the file than of memory", name));
      // What the loader reads of it, it reads from the mapped file: it must
      // lie in a load segment's file part, at the matching place in the file.
      if (p.p_filesz > 0 && !FileBacked(p.p_vaddr, p.p_filesz, p.p_offset))
        Fail(Format("%s lies outside the loaded part of the file", name));
      // A thread-local block's zero part is set up apart from the mapping.
      if (p.p_type != PT_TLS && p.p_memsz > 0 && !Mapped(p.p_vaddr, p.p_memsz))
        Fail(Format("%s lies outside the loaded segments", name));
      // An alignment of 0 means none and is treated as 1 here, while other values must be powers
      // of two within the bound.
      if (p.p_type == PT_TLS &&
          (!PowerOfTwo(std::max<std::uint64_t>(p.p_align, 1)) || p.p_align > kMaxAlignment))
        Fail(Format("%s has the alignment %d", name, p.p_align));
      if (p.p_type == PT_DYNAMIC) {
        if (dynamic >= 0)
          Fail("two dynamic segments");
        // Kept as an index first, so that a second dynamic segment is noticed whichever place it
        // has in the table.
        dynamic = static_cast<int>(i);
      }
    }
    if (dynamic < 0)
      Fail("no dynamic segment");
    FDynamic = &FSegments[static_cast<std::size_t>(dynamic)];
  }

  // The load segment whose memory holds [Address, Address + Size), or null.
  const Elf64_Phdr* LoadOf(std::uint64_t Address, std::uint64_t Size) const {
    // The tests subtract instead of adding, so no value of Address or Size can wrap. A range that
    // runs from one segment into the next is refused even when the two touch; an empty range right
    // at a segment's end is accepted.
    for (const Elf64_Phdr* p : FLoads) {
      if (Address >= p->p_vaddr && Address - p->p_vaddr <= p->p_memsz &&
          Size <= p->p_memsz - (Address - p->p_vaddr))
        return p;
    }
    return nullptr;
  }
  bool Mapped(std::uint64_t Address, std::uint64_t Size) const {
    return LoadOf(Address, Size) != nullptr;
  }
  // The file offset of [Address, Address + Size) when a load segment maps it
  // from the file, or nothing.
  std::optional<std::uint64_t> FileOffset(std::uint64_t Address, std::uint64_t Size) const {
    // Measured against p_filesz, not p_memsz, so the zero-filled tail of a segment does not count.
    // With a segment at 0x3df0 from offset 0x2df0, address 0x3e00 gives offset 0x2e00.
    for (const Elf64_Phdr* p : FLoads) {
      if (Address >= p->p_vaddr && Address - p->p_vaddr <= p->p_filesz &&
          Size <= p->p_filesz - (Address - p->p_vaddr))
        return p->p_offset + (Address - p->p_vaddr);
    }
    return std::nullopt;
  }
  bool FileBacked(std::uint64_t Address, std::uint64_t Size, std::uint64_t Offset) const {
    // Being somewhere in the file is not enough: the bytes seen at the address must be the ones
    // the program header names by its offset.
    const auto at = FileOffset(Address, Size);
    return at && *at == Offset;
  }

  // The file offset of the table that the dynamic entry Tag points at, Size
  // bytes long; raises when it lies outside the loaded part of the file.
  std::uint64_t Table(const char* Name, std::uint64_t Address, std::uint64_t Size) const {
    const auto at = FileOffset(Address, Size);
    if (!at)
      Fail(Format("its %s (%d bytes at address 0x%x) lies outside the loaded segments", Name, Size,
                  Address));
    return *at;
  }

  std::optional<std::uint64_t> Entry(std::int64_t Tag) const {
    // Searched from the back, so the last of several entries with one tag counts, as in a table by
    // tag that is filled from front to back.
    const auto it = std::find_if(FEntries.rbegin(), FEntries.rend(),
                                 [&](const Elf64_Dyn& d) { return d.d_tag == Tag; });
    if (it == FEntries.rend())
      return std::nullopt;
    return it->d_un.d_val;
  }
  // An entry that the loader reads whenever Because is present.
  std::uint64_t Required(std::int64_t Tag, const char* Name, const char* Because) const {
    const auto v = Entry(Tag);
    if (!v)
      Fail(Format("its dynamic section has %s but no %s", Because, Name));
    return *v;
  }

  // The parameter hides the method At in here. The end of a name must be found inside the table,
  // as a reader would otherwise run on past it. While FStrSize is 0, with no string table, each
  // name fails at the first comparison.
  void String(std::uint64_t At, const char* What) const {
    if (At >= FStrSize || std::memchr(FFile.data() + FStrings + At, 0, FStrSize - At) == nullptr)
      Fail(Format("%s (at %d in its string table) lies outside the table", What, At));
  }

  void Dynamic() {
    // The division drops an incomplete entry at the end: 500 bytes give 31 entries of 16 bytes and
    // 4 bytes that are not looked at.
    const std::uint64_t count = FDynamic->p_filesz / sizeof(Elf64_Dyn);
    bool ended = false;
    for (std::uint64_t i = 0; i < count && !ended; ++i) {
      const auto d = At<Elf64_Dyn>(FDynamic->p_offset + i * sizeof(Elf64_Dyn));
      // Reading stops at the first DT_NULL, which is still added; entries after it are padding and
      // must not be found by Entry().
      ended = d.d_tag == DT_NULL;
      FEntries.push_back(d);
    }
    if (!ended)
      Fail("its dynamic section has no end (DT_NULL)");

    // First of all, since String() needs the place and size of the table for the names checked
    // below and in the later steps.
    if (const auto strtab = Entry(DT_STRTAB)) {
      FStrSize = Required(DT_STRSZ, "DT_STRSZ", "DT_STRTAB");
      FStrings = Table("string table", *strtab, FStrSize);
    }
    std::uint64_t needed = 0;
    // Goes through the entries themselves, because DT_NEEDED may occur many times and Entry()
    // would give just one of them.
    for (const Elf64_Dyn& d : FEntries) {
      const auto tag = d.d_tag;
      if (tag != DT_NEEDED && tag != DT_SONAME && tag != DT_RPATH && tag != DT_RUNPATH)
        continue;
      if (!Entry(DT_STRTAB))
        Fail("its dynamic section names files but has no string table");
      String(d.d_un.d_val, tag == DT_NEEDED ? "the name of a needed module" : "a name or path");
      if (tag == DT_NEEDED && ++needed > kMaxNeeded)
        Fail(Format("it needs more than %d modules", kMaxNeeded));
    }
    // The order matters: HashTables() sets FSymbolCount outright, Relocations() then raises it to
    // cover the symbols it names, and Symbols() and Versions() check that final number of entries.
    HashTables();
    Relocations();
    Symbols();
    Routines();
    Versions();
  }

  // The number of symbols the hash tables count; the relocations may name
  // more (a GNU hash table counts only the defined ones).
  void HashTables() {
    if (const auto hash = Entry(DT_GNU_HASH)) {
      // The header is four 32-bit words: bucket count, first hashed symbol, filter size and filter
      // shift.
      const std::uint64_t at = Table("symbol hash table", *hash, 16);
      const auto nbuckets = At<std::uint32_t>(at), symoffset = At<std::uint32_t>(at + 4);
      const auto bloomSize = At<std::uint32_t>(at + 8), bloomShift = At<std::uint32_t>(at + 12);
      // The loader divides by the bucket count and masks by the filter's size.
      if (nbuckets == 0 || !PowerOfTwo(bloomSize) || bloomShift >= 64)
        Fail("its symbol hash table has a damaged header");
      // Behind the header come the filter, in 64-bit words, then the buckets and then the chains,
      // in 32-bit words. With 2 filter words and 3 buckets, the buckets start 32 bytes and the
      // chains 44 bytes from the table's start.
      const std::uint64_t bucketsAddress = *hash + 16 + std::uint64_t{bloomSize} * 8;
      const std::uint64_t chainsAddress = bucketsAddress + std::uint64_t{nbuckets} * 4;
      const std::uint64_t buckets =
          Table("symbol hash table", bucketsAddress, std::uint64_t{nbuckets} * 4);
      // A bucket holds the lowest symbol of its chain, or 0 when it is empty. The highest one
      // therefore starts the last chain, whose end gives the number of symbols.
      std::uint64_t last = 0;
      for (std::uint64_t b = 0; b < nbuckets; ++b)
        last = std::max<std::uint64_t>(last, At<std::uint32_t>(buckets + b * 4));
      // With all buckets empty nothing is hashed, and the symbols before symoffset are the ones
      // known of.
      std::uint64_t symbols = symoffset;
      if (last != 0) {
        if (last < symoffset)
          Fail("its symbol hash table names a symbol it does not hash");
        // The chains lie one after another; the last one ends the table, at
        // a word with the low bit set.
        for (;; ++last) {
          // With symoffset 5 and last 9 this reads chain word 4, at byte 16 of the chains; if its
          // low bit is set, there are 10 symbols. Each word is looked up anew, so a chain without
          // an end fails at the end of the segment's file part instead of running on.
          const std::uint64_t word =
              Table("symbol hash chain", chainsAddress + (last - symoffset) * 4, 4);
          if (At<std::uint32_t>(word) & 1)
            break;
        }
        symbols = last + 1;
      }
      FSymbolCount = symbols;
    } else if (const auto sysv = Entry(DT_HASH)) {
      const std::uint64_t at = Table("symbol hash table", *sysv, 8);
      const std::uint64_t nbucket = At<std::uint32_t>(at), nchain = At<std::uint32_t>(at + 4);
      // Two header words, the buckets and the chains: 3 buckets and 7 chain words make 12 words,
      // or 48 bytes. The counts are widened to 64 bits above, so the sum cannot overflow.
      const std::uint64_t words = Table("symbol hash table", *sysv, (2 + nbucket + nchain) * 4);
      // Buckets and chains lie side by side and both hold symbol numbers, so one loop takes them
      // together. There is one chain word for each symbol, which makes nchain the number of
      // symbols.
      for (std::uint64_t i = 0; i < nbucket + nchain; ++i) {
        if (At<std::uint32_t>(words + 8 + i * 4) >= nchain)
          Fail("its symbol hash table names a symbol outside the symbol table");
      }
      FSymbolCount = nchain;
    }
  }

  void Symbols() {
    const auto symtab = Entry(DT_SYMTAB);
    if (!symtab) {
      // A relocation that names a symbol raises the count too, so this also catches a module
      // without a hash table.
      if (FSymbolCount > 0)
        Fail("its hash tables or relocations name symbols, but it has no symbol table");
      return;
    }
    if (!Entry(DT_STRTAB))
      Fail("its dynamic section has a symbol table but no string table");
    if (const auto entry = Entry(DT_SYMENT); entry && *entry != sizeof(Elf64_Sym))
      Fail(Format("its symbols are %d bytes each, not %d", *entry, sizeof(Elf64_Sym)));
    // The table has no size of its own in the dynamic section; the highest symbol that something
    // names decides how much of it must be there.
    const std::uint64_t at = Table("symbol table", *symtab, FSymbolCount * sizeof(Elf64_Sym));
    for (std::uint64_t i = 0; i < FSymbolCount; ++i) {
      const auto s = At<Elf64_Sym>(at + i * sizeof(Elf64_Sym));
      String(s.st_name, "the name of a symbol");
      // Undefined symbols are skipped because their routine is in another module, and absolute
      // ones because their value is not an address within this one.
      const int type = ELF64_ST_TYPE(s.st_info);
      // A routine found by name is called where the symbol says.
      if ((type == STT_FUNC || type == STT_GNU_IFUNC) && s.st_shndx != SHN_UNDEF &&
          s.st_shndx != SHN_ABS && !Executable(s.st_value))
        Fail(Format("symbol %d, a routine, lies outside the module's code", i));
    }
  }

  bool Executable(std::uint64_t Address) const {
    // The one byte asked for rejects an address just past the segment's end, which an empty range
    // would let through.
    const Elf64_Phdr* p = LoadOf(Address, 1);
    return p && (p->p_flags & PF_X);
  }

  void Relocations() {
    // A module can announce relocations in read-only segments in two ways, by an entry of its own
    // or by a flag. Either one lifts the demand for a writable target below.
    const auto flags = Entry(DT_FLAGS).value_or(0);
    const bool textRelocations = Entry(DT_TEXTREL) || (flags & DF_TEXTREL);
    const auto target = [&](std::uint64_t Address, const char* Kind) {
      // Eight bytes, the width of an address, must lie within one segment's memory. The
      // zero-filled part counts as well, since this is written and not read from the file.
      const Elf64_Phdr* p = LoadOf(Address, 8);
      if (!p || (!textRelocations && !(p->p_flags & PF_W)))
        Fail(Format("a %s relocation writes to 0x%x, outside the module's data", Kind, Address));
    };
    const auto rela = [&](std::uint64_t Address, std::uint64_t Size, const char* Kind) {
      // An entry takes 24 bytes, so 72 bytes are 3 relocations, while 80 would leave a piece of
      // one.
      if (Size % sizeof(Elf64_Rela) != 0)
        Fail(Format("its %s relocations do not fill whole entries", Kind));
      const std::uint64_t at = Table("relocation table", Address, Size);
      // The symbol's number is in the upper half of r_info. A relocation that names symbol 12
      // raises the count to at least 13, so that Symbols() checks entries 0 to 12; number 0 means
      // no symbol.
      for (std::uint64_t i = 0; i < Size / sizeof(Elf64_Rela); ++i) {
        const auto r = At<Elf64_Rela>(at + i * sizeof(Elf64_Rela));
        target(r.r_offset, Kind);
        // The loader reads the symbol a relocation names without a bound.
        if (ELF64_R_SYM(r.r_info) != 0)
          FSymbolCount = std::max<std::uint64_t>(FSymbolCount, ELF64_R_SYM(r.r_info) + 1);
      }
    };
    if (const auto table = Entry(DT_RELA)) {
      const auto size = Required(DT_RELASZ, "DT_RELASZ", "DT_RELA");
      if (Required(DT_RELAENT, "DT_RELAENT", "DT_RELA") != sizeof(Elf64_Rela))
        Fail("its relocations are not of this system's size");
      rela(*table, size, "data");
      // The loader takes the first DT_RELACOUNT ones to add the load
      // address without looking at their kind.
      if (const auto relative = Entry(DT_RELACOUNT); relative && kMachine >= 0) {
        const std::uint64_t at = Table("relocation table", *table, size);
        // Tested before the loop, which would otherwise read entries past the range that Table()
        // has accepted.
        if (*relative > size / sizeof(Elf64_Rela))
          Fail("its count of relative relocations exceeds its relocations");
        for (std::uint64_t i = 0; i < *relative; ++i) {
          if (ELF64_R_TYPE(At<Elf64_Rela>(at + i * sizeof(Elf64_Rela)).r_info) != kRelative)
            Fail("its count of relative relocations takes in others");
        }
      }
    }
    if (const auto table = Entry(DT_JMPREL)) {
      const auto size = Required(DT_PLTRELSZ, "DT_PLTRELSZ", "DT_JMPREL");
      // The entry says which of two layouts the call relocations have; rela() reads them as
      // Elf64_Rela, so the other one has to be refused before it runs.
      if (Required(DT_PLTREL, "DT_PLTREL", "DT_JMPREL") != DT_RELA)
        Fail("its call relocations are not of this system's kind");
      rela(*table, size, "call");
    } else if (const auto kind = Entry(DT_PLTREL); kind && *kind != DT_RELA) {
      // Refused even where the module has no call relocations at all.
      Fail("its call relocations are not of this system's kind");
    }
    if (const auto table = Entry(DT_RELR)) {
      const auto size = Required(DT_RELRSZ, "DT_RELRSZ", "DT_RELR");
      if (Required(DT_RELRENT, "DT_RELRENT", "DT_RELR") != 8 || size % 8 != 0)
        Fail("its packed relocations are not of this system's size");
      const std::uint64_t at = Table("relocation table", *table, size);
      // The address that bit 1 of the next bitmap word stands for. A bitmap with no address word
      // before it counts from 0, and its targets are checked like the others.
      std::uint64_t base = 0;
      for (std::uint64_t i = 0; i < size / 8; ++i) {
        const auto word = At<std::uint64_t>(at + i * 8);
        // An even word is an address to relocate; an odd one is a bitmap for the 63 words after
        // the last address covered. Address 0x4000 is itself a target and moves the base to
        // 0x4008.
        if ((word & 1) == 0) {
          target(word, "packed");
          base = word + 8;
          continue;
        }
        // Bit 0 just marks the word as a bitmap. With base 0x4008 the word 0xB has bits 1 and 3
        // set besides, which gives the targets 0x4008 and 0x4018.
        for (int bit = 1; bit < 64; ++bit) {
          if (word >> bit & 1)
            target(base + std::uint64_t(bit - 1) * 8, "packed");
        }
        // The base moves on by the full 504 bytes whichever bits were set, here from 0x4008 to
        // 0x4200, so that bitmaps can follow one another.
        base += 63 * 8;
      }
    }
  }

  void Routines() {
    for (const auto& [tag, name] :
         {std::pair{DT_INIT, "start-up routine"}, std::pair{DT_FINI, "clean-up routine"}}) {
      // Each of these is the address of the routine itself, so it must fall in a segment with the
      // execute flag.
      if (const auto at = Entry(tag); at && !Executable(*at))
        Fail(Format("its %s lies outside its code", name));
    }
    struct TArray {
      std::int64_t Tag, SizeTag;
      const char *Name, *SizeName;
    };
    for (const TArray& a :
         {TArray{DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "DT_INIT_ARRAY", "DT_INIT_ARRAYSZ"},
          TArray{DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "DT_FINI_ARRAY", "DT_FINI_ARRAYSZ"}}) {
      const auto at = Entry(a.Tag);
      if (!at)
        continue;
      const auto size = Required(a.SizeTag, a.SizeName, a.Name);
      // The arrays hold addresses of 8 bytes. Their place is tested against the segment's memory,
      // not its file part.
      if (size % 8 != 0 || !Mapped(*at, size))
        Fail(Format("its %s lies outside the loaded segments", a.Name));
    }
  }

  // The version tables: the loader follows their chains to the end and
  // indexes its table of versions by what the symbols' version words say.
  void Versions() {
    // Both are shared by the walks below: highest gathers the largest version number needed or
    // defined, and steps is not reset between chains.
    std::uint64_t highest = 0, steps = 0;
    const auto walk = [&](std::uint64_t First, std::uint64_t EntrySize, const char* Name,
                          auto&& Visit) {
      // Visit gets the address of an entry and its offset in the file, and returns the distance to
      // the next entry, or 0 at the end. Distances cannot be negative, but tiny ones could still
      // make a chain of overlapping entries very long, which the step count cuts off.
      std::uint64_t address = First;
      for (;;) {
        if (++steps > kMaxVersionEntries)
          Fail(Format("its %s do not end", Name));
        const std::uint64_t at = Table(Name, address, EntrySize);
        const std::uint64_t next = Visit(address, at);
        if (next == 0)
          return;
        address += next;
      }
    };
    if (const auto verneed = Entry(DT_VERNEED)) {
      walk(*verneed, sizeof(Elf64_Verneed), "needed versions",
           [&](std::uint64_t address, std::uint64_t at) {
             const auto need = At<Elf64_Verneed>(at);
             String(need.vn_file, "the module of a needed version");
             // The inner chain starts vn_aux bytes from its own outer entry, so it needs the
             // address and not just the file offset.
             walk(address + need.vn_aux, sizeof(Elf64_Vernaux), "needed versions",
                  [&](std::uint64_t, std::uint64_t aux) {
                    const auto v = At<Elf64_Vernaux>(aux);
                    String(v.vna_name, "the name of a needed version");
                    // The top bit of a version word is a flag and not part of the number: 0x8003
                    // is version 3.
                    highest = std::max<std::uint64_t>(highest, v.vna_other & 0x7fff);
                    return std::uint64_t{v.vna_next};
                  });
             return std::uint64_t{need.vn_next};
           });
    }
    if (const auto verdef = Entry(DT_VERDEF)) {
      walk(*verdef, sizeof(Elf64_Verdef), "defined versions",
           [&](std::uint64_t address, std::uint64_t at) {
             const auto def = At<Elf64_Verdef>(at);
             // Just the first auxiliary entry is looked at, the one that holds the version's own
             // name.
             const std::uint64_t aux =
                 Table("defined versions", address + def.vd_aux, sizeof(Elf64_Verdaux));
             String(At<Elf64_Verdaux>(aux).vda_name, "the name of a defined version");
             highest = std::max<std::uint64_t>(highest, def.vd_ndx & 0x7fff);
             return std::uint64_t{def.vd_next};
           });
    }
    if (const auto versym = Entry(DT_VERSYM)) {
      if (highest == 0)
        Fail("its symbols have versions, but it defines and needs none");
      // One 16-bit word for each symbol, which is why this has to run after the count is final.
      const std::uint64_t at = Table("symbol versions", *versym, FSymbolCount * 2);
      for (std::uint64_t i = 0; i < FSymbolCount; ++i) {
        // With 3 as the highest number, 0x8003 passes and 4 is refused. The reserved numbers 0 and
        // 1, for local and global symbols, pass as well, since highest is at least 1 here.
        if ((At<std::uint16_t>(at + i * 2) & 0x7fff) > highest)
          Fail(Format("symbol %d has a version the module does not know", i));
      }
    }
  }

  std::string_view FFile;
  const std::string& FWhere;
  Elf64_Ehdr FHeader{};
  std::vector<Elf64_Phdr> FSegments;
  std::vector<const Elf64_Phdr*> FLoads;  // in FSegments, in address order
  const Elf64_Phdr* FDynamic = nullptr;
  std::vector<Elf64_Dyn> FEntries;  // up to and with DT_NULL
  // The string table as a file offset and a size; both stay 0 without one.
  std::uint64_t FStrings = 0, FStrSize = 0;
  // One more than the highest symbol number seen in the hash table and the relocations.
  std::uint64_t FSymbolCount = 0;
};

}  // namespace

// Returns quietly when the file passes and throws EPackageError, with Where at the front of the
// message, at the first thing found wrong.
void CheckModuleFile(std::string_view File, const std::string& Where) {
  TModuleCheck(File, Where).Run();
}

}  // namespace korvane::port
