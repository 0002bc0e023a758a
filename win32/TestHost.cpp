// The test host of the Windows package module: a console program that does
// what a design host does with Korvane.bpl, through the system's loader and
// resource functions and the module's exports only.
//
//   KorvaneTestHost.exe C:\full\path\Korvane.bpl
//
// It reads the package information and version before any code of the
// module runs, loads the module by its full file name, checks the export
// table and the unit table, calls Initialize, Register and Finalize, finds
// the registrations, reads the string table and a form resource, opens a
// data module whose data set fails, reading the message boxes that report
// it, and reads and saves a form file in another code page. Every check prints one line; the exit
// status is the number of failed checks (0: all passed).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Units.h"
#include "platform/win32/DesignHost.h"

namespace {

// Raised by Check alone and returned by wmain, also on its early exits. The one exit that skips
// Check adds 1 by hand.
int Failures = 0;

void Check(bool Ok, const std::string& What, const std::string& Detail = {}) {
  std::printf("%s %s%s%s\n", Ok ? "ok  " : "FAIL", What.c_str(), Detail.empty() ? "" : ": ",
              Detail.c_str());
  // Flushed at once, so the lines already printed are kept if the next call into the module brings
  // the process down.
  std::fflush(stdout);
  if (!Ok)
    ++Failures;
}

// Length counts UTF-16 units without a terminator, so this also takes text that has none, such as
// the strings LoadStringW points to. The first call measures and the second fills. Zero must
// return early because WideCharToMultiByte rejects it, and -1 would make it look for a terminator.
std::string Narrow(const wchar_t* Text, int Length) {
  if (Length <= 0)
    return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text, Length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, Length, out.data(), n, nullptr, nullptr);
  return out;
}

// Puts text on one line of output: a line feed becomes the two characters \n, while the other
// characters pass through unchanged.
std::string Quoted(const std::string& Text) {
  std::string out = "\"";
  for (const char c : Text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// ---------------------------------------------------------------------------
// Resources, through the system

std::string Resource(HMODULE Module, LPCWSTR Type, LPCWSTR Name, WORD Language) {
  const HRSRC info = FindResourceExW(Module, Type, Name, Language);
  // A missing resource comes back as an empty string, so callers see it as a failed size or
  // content check.
  if (!info)
    return {};
  const HGLOBAL data = LoadResource(Module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  // The bytes are copied by their stated size, so zeros inside them are kept and the result stays
  // valid after the module is freed.
  return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(Module, info))
               : std::string();
}

// The callback captures nothing, as a Windows callback must, so the vector travels through the
// LONG_PTR parameter. A resource that does not exist gives an empty vector.
std::vector<WORD> Languages(HMODULE Module, LPCWSTR Type, LPCWSTR Name) {
  std::vector<WORD> found;
  EnumResourceLanguagesW(
      Module, Type, Name,
      [](HMODULE, LPCWSTR, LPCWSTR, WORD Language, LONG_PTR Param) WINAPI -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(Param)->push_back(Language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&found));
  return found;
}

// Reads four bytes at an offset, lowest byte first: 02 00 00 4C gives 0x4C000002. The unsigned
// char cast stops bytes from 0x80 up being sign-extended into the others, and at() throws
// std::out_of_range instead of reading past the end.
std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}

// Walks the resource with one offset: four bytes of flags, a count of required packages, for each
// a hash byte and a zero-terminated name, then a count of units, for each a flag byte, a hash byte
// and a name. The hashes are stepped over, not checked. Module is opened as a data file, so none
// of its code has run.
void CheckPackageInfo(HMODULE Data) {
  const std::string info = Resource(Data, MAKEINTRESOURCEW(10), L"PACKAGEINFO", 0);
  Check(!info.empty(), "PACKAGEINFO is a language-neutral raw-data resource");
  // Twelve bytes are the least the layout needs: the flags and the two counts.
  if (info.size() < 12)
    return;
  Check(U32(info, 0) == 0x4C000002u, "the package flags are 0x4C000002");
  std::size_t at = 4;
  std::vector<std::string> requires_;
  const std::uint32_t count = U32(info, at);
  at += 4;
  for (std::uint32_t i = 0; i < count && at < info.size(); ++i) {
    ++at;  // hash
    const std::size_t end = info.find('\0', at);
    requires_.push_back(info.substr(at, end - at));
    at = end + 1;
  }
  std::string names;
  for (const std::string& r : requires_)
    names += (names.empty() ? "" : " ") + r;
  Check(names == "VclSmp40 Vclx40 vcldb40 vcl40",
        "the required packages, in order and with their capitals", names);
  const std::uint32_t units = U32(info, at);
  at += 4;
  std::string contains;
  for (std::uint32_t i = 0; i < units && at + 2 < info.size(); ++i) {
    char flags[8];
    // Without the cast a flag byte of 0x80 or more would be printed as a negative int, FFFFFF80,
    // which does not fit the eight-byte buffer.
    std::snprintf(flags, sizeof flags, "%02X", static_cast<unsigned char>(info[at]));
    at += 2;  // flags, hash
    const std::size_t end = info.find('\0', at);
    // A unit is written as name/flags in hex, so flag byte 3 on Korvane gives "Korvane/03". One
    // string comparison then covers names, flags and order.
    contains += (contains.empty() ? "" : " ") + info.substr(at, end - at) + "/" + flags;
    at = end + 1;
  }
  Check(contains ==
            "Korvane/03 fmTablesToOpen/10 fmFindDatabase/10 SysInit/00 VYXKorvane/00 "
            "utConsts/10 KorvaneEditors/00 RegKorvane/00",
        "the contained units and their flags", contains);
  // The offset now stands behind the last unit's name, so whatever is left must be zeros. If
  // nothing is left, find_first_not_of finds nothing and the check passes as well.
  Check(info.size() % 4 == 0 && info.find_first_not_of('\0', at) == std::string::npos,
        "the package information ends in zero padding to a multiple of four");

  const std::string description = Resource(Data, MAKEINTRESOURCEW(10), L"DESCRIPTION", 0);
  // wcsnlen is bounded by half the byte count, the number of UTF-16 units, so the text may end
  // with or without a terminator and is not read beyond the resource.
  Check(description.size() >= 2 &&
            Narrow(reinterpret_cast<const wchar_t*>(description.data()),
                   static_cast<int>(wcsnlen(reinterpret_cast<const wchar_t*>(description.data()),
                                            description.size() / 2))) == "VYX - Data",
        "DESCRIPTION holds \"VYX - Data\" in UTF-16");
  Check(Resource(Data, MAKEINTRESOURCEW(10), L"PACKAGEOPTIONS", 0).size() == 128,
        "PACKAGEOPTIONS holds 128 bytes");

  // The palette bitmap and the icon are Hebrew (1037), not neutral.
  const std::vector<WORD> bitmap = Languages(Data, MAKEINTRESOURCEW(2), L"TVYXKORVANE");
  Check(bitmap.size() == 1 && bitmap[0] == 1037, "the palette bitmap's only language is 1037");
  Check(Resource(Data, MAKEINTRESOURCEW(2), L"TVYXKORVANE", 1037).size() == 392,
        "the palette bitmap holds 392 bytes");
  const std::vector<WORD> icon = Languages(Data, MAKEINTRESOURCEW(14), L"MAINICON");
  Check(icon.size() == 1 && icon[0] == 1037, "the icon group MAINICON is in language 1037");
  // Strings are stored in blocks of sixteen, and block n starts at identifier (n - 1) * 16. Block
  // 4096 therefore holds 65520 to 65535, the range wmain reads its strings from.
  const std::vector<WORD> strings = Languages(Data, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(4096));
  Check(strings.size() == 1 && strings[0] == 0, "string table block 4096 is language-neutral");
}

void CheckVersion(const std::wstring& File) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(File.c_str(), &ignored);
  std::vector<char> block(size);
  // A size of 0 means the file has no readable version information; the second call is then
  // skipped and the check fails.
  const bool read = size > 0 && GetFileVersionInfoW(File.c_str(), 0, size, block.data());
  Check(read, "the system reads the version information");
  if (!read)
    return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    // The high word of each pair is the major part and the low word the minor one: 0x00010000 is
    // 1.0, and the zero low pair adds .0.0.
    Check(fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0 &&
              fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0,
          "file and product version 1.0.0.0");
    Check(fixed->dwFileOS == 4 && fixed->dwFileType == 1 && fixed->dwFileSubtype == 0 &&
              fixed->dwFileFlagsMask == 0x3F && fixed->dwFileFlags == 0,
          "operating system 4, file type 1, subtype 0, flag mask 0x3F, flags 0");
  } else {
    Check(false, "the version information has its fixed part");
  }
  WORD* translation = nullptr;
  // The length is in bytes, so 4 means exactly one pair of language and code page. The pair is
  // read only after the query has succeeded, because && stops at the first failure.
  Check(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length) &&
            length == 4 && translation[0] == 0x040D && translation[1] == 1255,
        "the translation pair is 0x040D, 1255");
  wchar_t* text = nullptr;
  // The block's name is the translation pair in hex, four digits each: language 040D, then code
  // page 1255, which is 04E7.
  const bool found = VerQueryValueW(block.data(), L"\\StringFileInfo\\040D04E7\\FileVersion",
                                    reinterpret_cast<void**>(&text), &length);
  Check(found && text && std::wstring(text) == L"1.0.0.0",
        "string block 040D04E7 gives FileVersion 1.0.0.0");
}

// ---------------------------------------------------------------------------
// The module's services and the message boxes it shows

const KorvaneModuleServices* Services = nullptr;
// Counts the calls of KorvaneDesignHost: 0 after loading, and 2 at the end, one from Initialize
// and one from Finalize.
int ServiceCalls = 0;

struct TBox {
  std::string Caption;
  std::string Text;
};
// Filled by ReadBox in the order the boxes appear and compared by CheckOpening. Nothing empties
// it, so a second run of CheckOpening would have to clear it first.
std::vector<TBox> Boxes;

// Called for the top-level windows of the thread. #32770 is the system's dialog class, which
// message boxes use; for other windows TRUE continues the search. After one box has been read,
// FALSE ends it.
BOOL CALLBACK ReadBox(HWND Window, LPARAM) {
  wchar_t name[64];
  GetClassNameW(Window, name, 64);
  if (std::wcscmp(name, L"#32770") != 0)
    return TRUE;
  TBox box;
  wchar_t text[1024];
  box.Caption = Narrow(text, GetWindowTextW(Window, text, 1024));
  EnumChildWindows(
      Window,
      [](HWND Child, LPARAM Param) WINAPI -> BOOL {
        wchar_t cls[64], t[1024];
        GetClassNameW(Child, cls, 64);
        const int n = GetWindowTextW(Child, t, 1024);
        // A box's icon is a Static control too, but without text, so n > 0 passes over it and
        // keeps the message.
        if (std::wcscmp(cls, L"Static") == 0 && n > 0)
          reinterpret_cast<TBox*>(Param)->Text = Narrow(t, n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&box));
  Boxes.push_back(box);
  // Posted, not sent, so the box closes after this callback has returned. Posted messages are
  // taken from the queue before WM_TIMER, so the box is answered before the next tick could read
  // it a second time.
  PostMessageW(Window, WM_COMMAND, IDOK, 0);
  return FALSE;
}

// Runs inside the modal loop of each message box: reads it and answers OK.
void CALLBACK WatchBoxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &ReadBox, 0);
}

// The whole text of a service that writes text; a failure's message
// (which the service writes in place of the text) comes back marked.
template <typename F>
std::string Written(F Service) {
  // The first call is there for the length, the second gets a buffer of that size plus the
  // terminator, which resize then cuts off. The service therefore runs twice and has to give the
  // same text both times. A negative result means failure, with the message in the buffer.
  char probe[512] = "";
  const int n = Service(probe, static_cast<int>(sizeof probe));
  if (n < 0)
    return std::string("failed: ") + probe;
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  Service(out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Text(int (*Service)(char*, int)) {
  return Written(Service);
}

std::string ClassText(const char* ClassName) {
  return Written(
      [&](char* Buffer, int Size) { return Services->DescribeClass(ClassName, Buffer, Size); });
}

std::string FormText(const char* ResourceName) {
  return Written([&](char* Buffer, int Size) {
    return Services->FormResourceText(ResourceName, Buffer, Size);
  });
}

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// CheckOpening depends on these names: it looks up VYXKorvane1 and expects ORDERS, the TableName,
// in both message boxes. The Tables item links the opener to tblOrders, so activating it tries to
// open that table.
const char kModule[] = R"(object dmOrders: TDataModule
  object tblOrders: TTable
    DatabaseName = 'Orders'
    TableName = 'ORDERS'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblOrders
      end>
  end
end
)";

// The opener's Active setter, called as the exported method it is: through
// a member pointer, so that the compiler's own member calling convention
// passes the object.
struct TOpaque {};
using TSetActive = void (TOpaque::*)(bool Value);

// In the Itanium C++ ABI, whose mangled names the module exports, a pointer to a non-virtual
// member is a pair: the function's address and an adjustment of the object pointer, here 0. No
// cast leads from a plain address to such a pointer, so the pair is built and copied bytewise. The
// static_assert stops the build where member pointers have another size.
TSetActive MemberAt(FARPROC Address) {
  const struct {
    FARPROC Function;
    std::ptrdiff_t Adjustment;
  } raw{Address, 0};
  TSetActive member = nullptr;
  static_assert(sizeof member == sizeof raw);
  std::memcpy(static_cast<void*>(&member), &raw, sizeof member);
  return member;
}

// Needs Services, so it must run between Initialize and Finalize. The module read here is owned by
// this function and handed back through DestroyModule at the end; opener was found inside it and
// must not be used after that.
void CheckOpening(HMODULE Module) {
  char error[1024] = "";
  void* root =
      Services->ReadModule(kModule, static_cast<int>(std::strlen(kModule)), error, sizeof error);
  Check(root != nullptr, "a data module with a TTable and a TVYXKorvane is read", error);
  if (!root)
    return;
  void* opener = Services->FindComponent(root, "VYXKorvane1");
  Check(opener != nullptr, "the module holds VYXKorvane1");
  const FARPROC setActive = GetProcAddress(Module, "_ZN14TCustomKorvane9SetActiveEb");
  Check(setActive != nullptr, "TCustomKorvane::SetActive(bool) is exported");
  if (opener && setActive) {
    // The timer must be running before the setter is called: the message boxes hold that call
    // until they are answered, and WatchBoxes answers them from their own message loops. With no
    // window given, the system chooses the timer's identifier, so KillTimer needs the returned
    // value.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &WatchBoxes);
    (static_cast<TOpaque*>(opener)->*MemberAt(setActive))(true);
    KillTimer(nullptr, timer);
    std::string shown;
    for (const TBox& b : Boxes)
      shown += "[" + b.Caption + ": " + b.Text + "] ";
    Check(Boxes.size() == 2, "setting Active shows two message boxes", shown);
    // A wrong number of boxes has already been reported; this keeps the two indexes below within
    // the vector.
    if (Boxes.size() == 2) {
      Check(Boxes[0].Caption == "Korvane" && Contains(Boxes[0].Text, "'ORDERS'") &&
                Contains(Boxes[0].Text, "no database engine in this build"),
            "the first shows the database error, naming the table", Quoted(Boxes[0].Text));
      // The text is string 65520, "Can't open Table - %s", with ORDERS in place of %s.
      Check(Boxes[1].Caption == "Error" && Boxes[1].Text == "Can't open Table - ORDERS",
            "the second names the table with string 65520", Quoted(Boxes[1].Text));
    }
  }
  Services->DestroyModule(root);
}

// ---------------------------------------------------------------------------
// Form files on disk, through the module's file and code-page functions

std::string ReadBytes(const std::wstring& File) {
  // A file that cannot be opened reads as empty, the same as an empty file. Binary mode keeps the
  // line ends as they are on disk.
  std::string data;
  if (FILE* f = _wfopen(File.c_str(), L"rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      data.append(buffer, n);
    std::fclose(f);
  }
  return data;
}

bool WriteBytes(const std::wstring& File, const std::string& Data) {
  FILE* f = _wfopen(File.c_str(), L"wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered data may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

std::vector<std::wstring> FilesIn(const std::wstring& Folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW((Folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE)
    return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(found.cFileName);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

// A data module in the Hebrew code page, read and saved twice: the save
// replaces the old file and leaves no temporary file behind, removes one
// that a process which has gone left, and refuses a read-only file and one
// with a second hard link.
void CheckFiles() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process identifier in the name keeps test hosts running at the same time out of each
  // other's folder, which matters because the files in it are counted.
  const std::wstring folder =
      std::wstring(temp) + L"KorvaneTestHost-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring source = folder + L"\\Orders.dfm";
  const std::wstring saved = folder + L"\\Saved.dfm";
  // "orders" in Hebrew, in code page 1255.
  Check(WriteBytes(source,
                   "object dmOrders: TDataModule\r\n  object tblOrders: TTable\r\n"
                   "    TableName = '\xE4\xE6\xEE\xF0\xE5\xFA'\r\n  end\r\nend\r\n"),
        "a form file in code page 1255 is written");
  const std::string sourceName = Narrow(source.c_str(), static_cast<int>(source.size()));
  const std::string savedName = Narrow(saved.c_str(), static_cast<int>(saved.size()));
  char error[1024] = "";
  void* root = Services->ReadModuleFile(sourceName.c_str(), "windows-1255", error, sizeof error);
  Check(root != nullptr, "the module reads it, converting from windows-1255", error);
  if (root) {
    // The first pass creates Saved.dfm, the second has to replace a file that is already there.
    for (int pass = 1; pass <= 2; ++pass) {
      error[0] = '\0';
      const int written = Services->WriteModuleFile(root, savedName.c_str(), error, sizeof error);
      Check(written == 0, "the module saves it (pass " + std::to_string(pass) + ")", error);
    }
    const std::string text = ReadBytes(saved);
    // The six bytes written above come back as decimal Unicode numbers. In code page 1255 the
    // Hebrew letters start at E0, which is U+05D0 or 1488, so E4 is 1488 + 4 = 1492 and FA is 1488
    // + 26 = 1514.
    Check(Contains(text, "TableName = #1492#1494#1502#1504#1493#1514"),
          "the saved file holds the Hebrew table name", Quoted(text));
    const std::vector<std::wstring> files = FilesIn(folder);
    // The two files are Orders.dfm and Saved.dfm; a third would be something a save left behind.
    Check(files.size() == 2, "the saves leave no temporary file",
          std::to_string(files.size()) + " files");
    // What a process that has gone left is removed by the next save.
    const std::wstring left = folder + L"\\.Saved.dfm.korvane-2147483600-0";
    // The file's name contains Saved.dfm, and the save that follows goes to that same target.
    WriteBytes(left, "left by a killed save");
    error[0] = '\0';
    Services->WriteModuleFile(root, savedName.c_str(), error, sizeof error);
    Check(GetFileAttributesW(left.c_str()) == INVALID_FILE_ATTRIBUTES,
          "a save removes the temporary file a process that has gone left", error);
    // A read-only file and one with a second name are refused and kept.
    const std::wstring readOnly = folder + L"\\ReadOnly.dfm";
    const std::wstring linked = folder + L"\\Linked.dfm";
    const std::wstring second = folder + L"\\Second.dfm";
    WriteBytes(readOnly, "read-only");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(linked, "linked");
    // Not every file system has hard links. Where the link cannot be made, the case is skipped
    // instead of counted as a failure.
    const bool hardLinks = CreateHardLinkW(second.c_str(), linked.c_str(), nullptr) != 0;
    struct Refused {
      const std::wstring& file;
      const char* content;
      const char* reason;
      bool tried;
    } refused[] = {{readOnly, "read-only", ": is read-only", true},
                   {linked, "linked", ": has 2 hard links", hardLinks}};
    for (const Refused& r : refused) {
      if (!r.tried)
        continue;
      const std::string name = Narrow(r.file.c_str(), static_cast<int>(r.file.size()));
      // Cleared before each save, so that a message from an earlier call cannot satisfy the
      // comparison below.
      error[0] = '\0';
      const int written = Services->WriteModuleFile(root, name.c_str(), error, sizeof error);
      // A refusal needs three things: a non-zero result, a message with the file's name and the
      // reason, and the old content still in place.
      Check(written != 0 && Contains(error, name + r.reason) && ReadBytes(r.file) == r.content,
            "a save refuses " + name + " and leaves it as it was", Quoted(error));
    }
    // DeleteFileW refuses a read-only file, so the attribute goes first. Otherwise the file would
    // stay and keep the folder from being removed.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(readOnly.c_str());
    DeleteFileW(linked.c_str());
    DeleteFileW(second.c_str());
    Services->DestroyModule(root);
  }
  const std::string missing = sourceName + ".missing";
  error[0] = '\0';
  const void* none = Services->ReadModuleFile(missing.c_str(), nullptr, error, sizeof error);
  // The test requires the name and the fixed words; the system's own reason follows them and is
  // not compared, as its wording can vary.
  Check(none == nullptr && Contains(error, missing + ": cannot open: "),
        "a missing file is an error naming it and the system's reason", Quoted(error));
  // RemoveDirectoryW removes only an empty folder, so the files are deleted before it.
  DeleteFileW(source.c_str());
  DeleteFileW(saved.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

// The module's start-up unit looks this up in the program that loaded it.
extern "C" __declspec(dllexport) void KorvaneDesignHost(const KorvaneModuleServices* Offered) {
  // The pointer is stored, not the structure, so it must not be used once the module has withdrawn
  // it. Finalize is expected to do that by passing null.
  Services = Offered;
  ++ServiceCalls;
}

// The order matters: resources and version are read before the module's code can run, Initialize
// comes before Register, the checks that use Services follow, and Finalize comes before
// FreeLibrary. A failed check does not stop the run unless later steps cannot do without its
// result.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: KorvaneTestHost FULL\\PATH\\Korvane.bpl\n");
    return 2;
  }
  const std::wstring file = argv[1];
  wchar_t full[MAX_PATH];
  GetFullPathNameW(file.c_str(), MAX_PATH, full, nullptr);
  // The comparison is exact, so a relative path is reported as a failure, though the run goes on
  // with it.
  Check(file == full, "the module is named by its full file name",
        Narrow(file.c_str(), static_cast<int>(file.size())));

  // What the module says about itself, before any of its code runs.
  const HMODULE data = LoadLibraryExW(file.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Check(data != nullptr, "the module opens as a resource file");
  if (data) {
    CheckPackageInfo(data);
    FreeLibrary(data);
  }
  CheckVersion(file);

  const HMODULE module = LoadLibraryW(file.c_str());
  Check(module != nullptr, "the system's loader loads the module");
  if (!module)
    return Failures;
  // An Initialize run during loading would already have called KorvaneDesignHost and raised the
  // count.
  Check(ServiceCalls == 0, "loading runs none of the package's units");

  // The export table: the module's name, the entry points under both names.
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  // A module handle is the address the image is mapped at, and the offsets in its headers count
  // from there. The 32-bit header type fixes where the data directory is found, so this holds for
  // a 32-bit module.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  Check(std::strcmp(reinterpret_cast<const char*>(base + exports->Name), "Korvane.bpl") == 0,
        "the module's internal name is Korvane.bpl");
  const auto proc = [&](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
  };
  const struct {
    const char* Plain;
    const char* Qualified;
  } entries[] = {{"Initialize", "_ZN7Korvane10InitializeEv"},
                 {"Finalize", "_ZN7Korvane8FinalizeEv"},
                 {"@GetPackageInfoTable", "_ZN7Korvane19GetPackageInfoTableEv"}};
  // The first test is needed because two missing names would both give null and compare as equal.
  for (const auto& e : entries)
    Check(proc(e.Plain) && proc(e.Plain) == proc(e.Qualified),
          std::string(e.Plain) + " is exported under both names");
  Check(proc("_ZN10RegKorvane8RegisterEv") != nullptr, "RegKorvane::Register() is exported");
  Check(proc("GetPackageInfoTable") == nullptr,
        "the table's entry point is exported as @GetPackageInfoTable only");

  struct TUnitEntry {
    void (*Initialization)();
    void (*Finalization)();
  };
  // Both structures are read straight from the module's memory, so the order and types of their
  // fields must match what the module lays out.
  struct TTable {
    int UnitCount;
    const TUnitEntry* UnitInfo;
  };
  const auto getTable = reinterpret_cast<const TTable* (*)()>(proc("@GetPackageInfoTable"));
  const TTable* table = getTable ? getTable() : nullptr;
  // SysInit, System and utConsts, the class library's units, then the
  // package's five: VYXKorvane, the two dialogs, the editors, RegKorvane.
  constexpr int kUnits = 3 + KORVANE_UNIT_COUNT(KORVANE_PLATFORM_UNITS) + 5;
  Check(table && table->UnitCount == kUnits,
        "the unit table lists " + std::to_string(kUnits) + " units",
        table ? std::to_string(table->UnitCount) : "none");
  // The entries are indexed by position, so they are touched only when the count is the expected
  // one.
  if (table && table->UnitCount == kUnits) {
    Check(reinterpret_cast<void*>(table->UnitInfo[2].Initialization) ==
                  proc("_ZN8utConsts14InitializationEv") &&
              reinterpret_cast<void*>(table->UnitInfo[kUnits - 1].Finalization) ==
                  proc("_ZN10RegKorvane12FinalizationEv"),
          "utConsts stands third and RegKorvane last, with their exported routines");
  }

  const auto initialize = reinterpret_cast<void (*)()>(proc("Initialize"));
  const auto finalize = reinterpret_cast<void (*)()>(proc("Finalize"));
  const auto registerUnit = reinterpret_cast<void (*)()>(proc("_ZN10RegKorvane8RegisterEv"));
  // No check has reported this case, so 1 is added to keep the exit status from being 0.
  if (!initialize || !finalize || !registerUnit)
    return Failures + 1;
  initialize();
  // Size is the module's own statement of how large its structure is. If it is smaller than the
  // one this program was built with, the last members might not be there to call.
  Check(Services != nullptr && Services->Size >= static_cast<int>(sizeof(KorvaneModuleServices)),
        "Initialize hands the host the module's services");
  if (!Services)
    return Failures;
  Check(Text(Services->DescribeRegistrations).empty(), "Initialize registers nothing");

  registerUnit();
  Check(Text(Services->DescribeRegistrations) ==
            "palette VYX - Data: TVYXKorvane\n"
            "component editor TCustomKorvane: TTablesComponentEditor\n"
            "property editor TTableList TCustomKorvane.Tables: TTablesEditor\n",
        "Register makes its three registrations", Quoted(Text(Services->DescribeRegistrations)));
  const std::string opener = ClassText("TVYXKorvane");
  // An empty value after the colon means that nothing is registered: Active has no property editor
  // of its own, while Tables has one.
  Check(Contains(opener, "palette page: VYX - Data\n") &&
            Contains(opener, "component editor: TTablesComponentEditor\n") &&
            Contains(opener, "property Tables: TTablesEditor\n") &&
            Contains(opener, "property Active: \n"),
        "TVYXKorvane stands on VYX - Data, with both editors", Quoted(opener));
  const std::string base_ = ClassText("TCustomKorvane");
  Check(Contains(base_, "palette page: \n"), "TCustomKorvane stands on no palette page",
        Quoted(base_));

  // The string table, through the system and through the class library.
  const wchar_t* s = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the string inside the module's
  // resource and returns its length. That text need not end in a zero, so the length goes to
  // Narrow with it, and the pointer is good only while the module is loaded.
  const int n = LoadStringW(module, 65520, reinterpret_cast<LPWSTR>(&s), 0);
  Check(Narrow(s, n) == "Can't open Table - %s", "string 65520 is SCantOpenTable",
        Quoted(Narrow(s, n)));
  const int n2 = LoadStringW(module, 65521, reinterpret_cast<LPWSTR>(&s), 0);
  Check(Narrow(s, n2) == "Can't open DataSet - %s", "string 65521 is SCantOpenDataSet");
  // 65535 is the last of the sixteen places in block 4096, (4096 - 1) * 16 + 15. An empty place
  // gives length 0.
  Check(LoadStringW(module, 65535, reinterpret_cast<LPWSTR>(&s), 0) == 0, "string 65535 is empty");

  // A form resource, as the class library reads it to create the dialog.
  const std::string form = FormText("TFRMTABLESTOOPEN");
  // rfind with position 0 looks at the start alone, so this tests how the text begins.
  Check(form.rfind("object frmTablesToOpen: TfrmTablesToOpen", 0) == 0 &&
            Contains(form, "Caption = 'Tables To Open'"),
        "the class library reads the form TFRMTABLESTOOPEN from the module",
        Quoted(form.substr(0, 60)));

  CheckOpening(module);
  CheckFiles();

  finalize();
  // Finalize has to call the host once more, with null, which makes the second call after the one
  // from Initialize.
  Check(Services == nullptr && ServiceCalls == 2, "Finalize takes the services back");
  Check(FreeLibrary(module) != 0, "the module is released");
  std::printf("%s: %d check(s) failed\n", Failures ? "FAILED" : "PASSED", Failures);
  return Failures;
}
