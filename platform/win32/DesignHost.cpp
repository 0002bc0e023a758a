/*
 * Gives the program that loads the package module a table of plain C functions for its design-time
 * registrations and its form streaming. The table goes out through a procedure looked up in the
 * host, and a later call with nullptr takes it back. Calls from the host run their work inside
 * Guarded, which turns exceptions into text and a failure value, and text results leave through
 * Put. A root crosses the boundary as an untyped pointer: the reading services make it, other
 * services take it back, and DestroyModule ends its life.
 */
#include "platform/win32/DesignHost.h"

#include <windows.h>
// The system's macros would rename the class library's functions.
#undef FindResource
#undef RegisterClass

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/Resources.h"
#include "platform/core/TypInfo.h"
#include "platform/designtime/DesignIntf.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::win32 {

namespace {

// With "palette" and a Size of 4 the buffer gets "pal" and a NUL, and the result is 7, so a caller
// knows to come back with 8 bytes. A null Buffer or a Size of 0 only measures.
int Put(const std::string& Text, char* Buffer, int Size) noexcept {
  if (Buffer && Size > 0) {
    const std::size_t n = std::min(Text.size(), static_cast<std::size_t>(Size - 1));
    std::memcpy(Buffer, Text.data(), n);
    Buffer[n] = '\0';
  }
  return static_cast<int>(Text.size());
}

// Every service catches what its work raises: nothing may unwind into the
// host's module.
template <typename F>
auto Guarded(F&& Work, char* Error, int ErrorSize, decltype(Work()) Failed) noexcept {
  try {
    return Work();
  } catch (const std::exception& e) {
    // The describing services pass their own output buffer as Error, so the exception's text lands
    // where the listing would have been and only the -1 tells the two apart.
    Put(e.what(), Error, ErrorSize);
  } catch (...) {
    Put("unknown failure", Error, ErrorSize);
  }
  return Failed;
}

// A class by name: one the streaming system knows, or one that the
// registrations name, or an ancestor of those.
TClass KnownClass(std::string_view Name) {
  if (const TClass c = GetClass(Name))
    return c;
  const TDesignRegistry& r = DesignRegistry();
  std::vector<TClass> named;
  for (const TPaletteEntry& e : r.Palette())
    named.push_back(e.ComponentClass);
  for (const TComponentEditorRegistration& e : r.ComponentEditors())
    named.push_back(e.ComponentClass);
  // ComponentClass can be null here, for an editor not tied to one class; the walk below passes
  // over such an entry because its loop ends at once.
  for (const TPropertyEditorRegistration& e : r.PropertyEditors())
    named.push_back(e.ComponentClass);
  for (TClass c : named) {
    // Climbing the parents makes a base class known through a descendant: if only TB is registered
    // and it derives from TA, asking for TA still succeeds.
    for (; c; c = c->Parent) {
      if (Name == c->Name)
        return c;
    }
  }
  return nullptr;
}

int DescribeRegistrations(char* Buffer, int Size) noexcept {
  return Guarded(
      [&] {
        const TDesignRegistry& r = DesignRegistry();
        std::string text;
        for (const TPalettePage& page : r.PalettePages()) {
          text += "palette " + page.Name + ":";
          // The separator precedes each name, giving "palette Extra: TA, TB"; a page without
          // classes ends at its colon.
          for (std::size_t i = 0; i < page.Classes.size(); ++i)
            text += std::string(i ? ", " : " ") + page.Classes[i]->Name;
          text += "\n";
        }
        for (const TComponentEditorRegistration& e : r.ComponentEditors())
          text += std::string("component editor ") + e.ComponentClass->Name + ": " +
                  e.EditorClass->Class->Name + "\n";
        for (const TPropertyEditorRegistration& e : r.PropertyEditors())
          text += "property editor " + e.PropertyType.ToString() + " " +
                  (e.ComponentClass ? e.ComponentClass->Name : "*") + "." + e.PropertyName + ": " +
                  e.EditorClass->Class->Name + "\n";
        return Put(text, Buffer, Size);
      },
      Buffer, Size, -1);
}

int DescribeClass(const char* ClassName, char* Buffer, int Size) noexcept {
  return Guarded(
      [&] {
        const TClass c = KnownClass(ClassName);
        // An unknown class is an ordinary answer, not a failure: the result is the length of this
        // text, so a host has to read the text to notice it.
        if (!c)
          return Put(std::string("no class ") + ClassName, Buffer, Size);
        const TDesignRegistry& r = DesignRegistry();
        const TComponentEditorClass editor = r.FindComponentEditor(c);
        std::string text = "palette page: " + r.PalettePageOf(c) + "\n" +
                           "component editor: " + (editor ? editor->Class->Name : "") + "\n";
        for (const TPropInfo* p : GetPropList(c)) {
          // The lookup takes the described class as well as the property, so the same inherited
          // property can show different editors for different classes.
          const TPropertyEditorClass e = r.FindPropertyEditor(*p, c);
          text += "property " + p->Name() + ": " + (e ? e->Class->Name : "") + "\n";
        }
        return Put(text, Buffer, Size);
      },
      Buffer, Size, -1);
}

// As a designer does, the classes on the palette can be read.
void RegisterPaletteClasses() {
  // Both reading services run this before they read, so registrations added since the last read
  // are included and earlier ones are registered again.
  for (const TPaletteEntry& e : DesignRegistry().Palette())
    RegisterClass(e.ComponentClass);
}

void* ReadModule(const char* Data, int DataSize, char* Error, int ErrorSize) noexcept {
  return Guarded(
      [&]() -> void* {
        RegisterPaletteClasses();
        // The length is explicit, so Data may hold zero bytes and needs no NUL at its end;
        // DataSize must not be negative.
        return ReadComponentResource(std::string_view(Data, static_cast<std::size_t>(DataSize)),
                                     nullptr);
      },
      Error, ErrorSize, nullptr);
}

void* ReadModuleFile(const char* FileName, const char* Encoding, char* Error,
                     int ErrorSize) noexcept {
  return Guarded(
      [&]() -> void* {
        RegisterPaletteClasses();
        TFormReadOptions options;
        options.Encoding = Encoding ? Encoding : "";
        return ReadComponentResFile(FileName, nullptr, options);
      },
      Error, ErrorSize, nullptr);
}

int WriteModuleFile(void* Root, const char* FileName, char* Error, int ErrorSize) noexcept {
  return Guarded(
      [&] {
        WriteComponentResFile(FileName, static_cast<TComponent*>(Root));
        // Reached only if the write raised nothing; otherwise Guarded returns -1.
        return 0;
      },
      Error, ErrorSize, -1);
}

void* FindComponent(void* Root, const char* Name) noexcept {
  // The signature has no room for an error, so Guarded gets a one-byte buffer that can take only
  // the NUL. A nullptr result therefore means either no such component or a failure.
  char ignored[1];
  return Guarded([&]() -> void* { return static_cast<TComponent*>(Root)->FindComponent(Name); },
                 ignored, sizeof ignored, nullptr);
}

void DestroyModule(void* Root) noexcept {
  char ignored[1];
  Guarded(
      [&] {
        // The cast is valid only for a pointer that came from a TComponent*, as with the other
        // services that take a root. Pointers obtained from FindComponent on this root die with
        // what it owns. The 0 is there because Guarded needs a result type other than void.
        delete static_cast<TComponent*>(Root);
        return 0;
      },
      ignored, sizeof ignored, 0);
}

int FormResourceText(const char* ResourceName, char* Buffer, int Size) noexcept {
  return Guarded(
      [&] {
        const std::string_view data = LoadResource(rtRCData, ResourceName);
        return Put(ObjectBinaryToText(StripResourceHeader(data, ResourceName), ResourceName),
                   Buffer, Size);
      },
      Buffer, Size, -1);
}

// The entries are matched to the struct by position. DescribeClass and FormResourceText have the
// same signature, so swapping them would still compile.
constexpr KorvaneModuleServices kServices{sizeof(KorvaneModuleServices),
                                          &DescribeRegistrations,
                                          &DescribeClass,
                                          &ReadModule,
                                          &FindComponent,
                                          &DestroyModule,
                                          &ReadModuleFile,
                                          &WriteModuleFile,
                                          &FormResourceText};

KorvaneDesignHostProc HostProc() noexcept {
  // A null module name means the executable of the process, so the export is sought there even if
  // a DLL loaded this module. Without the export the result is null and both callers do nothing.
  return reinterpret_cast<KorvaneDesignHostProc>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(nullptr), KORVANE_DESIGN_HOST_EXPORT)));
}

}  // namespace

void OfferServicesToHost() noexcept {
  if (const KorvaneDesignHostProc host = HostProc())
    host(&kServices);
}

void WithdrawServicesFromHost() noexcept {
  // The table lies in this module's memory, so the host must drop its pointer before the module is
  // unloaded.
  if (const KorvaneDesignHostProc host = HostProc())
    host(nullptr);
}

}  // namespace korvane::win32
