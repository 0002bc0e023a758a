// The resources and the string table of the module that holds the class
// library, found with the system's FindResourceEx, LoadResource and
// LoadString: the system maps them with the module's image.
#include <windows.h>
// The system's macro would rename korvane::FindResource.
#undef FindResource

#include <algorithm>
#include <vector>

#include "platform/core/ResourcesPort.h"
#include "platform/core/SysUtilsPort.h"
#include "platform/win32/WinText.h"

namespace korvane::port {

namespace {

using win32::Narrow;
using win32::Widen;

// The module whose resources the class library reads: the one its own code
// is in, the package module for the package's build.
HMODULE PlatformModule() noexcept {
  static const HMODULE module = [] {
    HMODULE m = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&PlatformModule), &m);
    return m;
  }();
  return module;
}

// Param carries the caller's vector; returning TRUE keeps the enumeration going to the last
// language.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD Language, LONG_PTR Param) {
  reinterpret_cast<std::vector<TLangId>*>(Param)->push_back(Language);
  return TRUE;
}

}  // namespace

std::optional<std::string> ModuleString(int Identifier) {
  if (Identifier < 0 || Identifier > 0xFFFF)
    return std::nullopt;
  // With no buffer the system hands out the text in the resource itself.
  const wchar_t* text = nullptr;
  const int n = LoadStringW(PlatformModule(), static_cast<UINT>(Identifier),
                            reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text)
    return std::nullopt;
  return Narrow(std::wstring_view(text, static_cast<std::size_t>(n)));
}

std::optional<std::string_view> ModuleResource(TResourceType Type, const TResourceName& Name,
                                               TLangId Language) {
  const HMODULE module = PlatformModule();
  if (!module)
    return std::nullopt;
  const std::wstring name = Name.IsId() ? std::wstring() : Widen(Name.Name());
  const LPCWSTR namePtr = Name.IsId() ? MAKEINTRESOURCEW(Name.Id()) : name.c_str();
  const LPCWSTR typePtr = MAKEINTRESOURCEW(Type);
  std::vector<TLangId> languages;
  EnumResourceLanguagesW(module, typePtr, namePtr, &CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  if (languages.empty())
    return std::nullopt;
  TLangId chosen = *std::min_element(languages.begin(), languages.end());
  for (const TLangId preferred : {LangNeutral, Language}) {
    if (std::find(languages.begin(), languages.end(), preferred) != languages.end())
      chosen = preferred;
  }
  const HRSRC info = FindResourceExW(module, typePtr, namePtr, chosen);
  const HGLOBAL loaded = info ? ::LoadResource(module, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data)
    return std::nullopt;
  return std::string_view(static_cast<const char*>(data), SizeofResource(module, info));
}

}  // namespace korvane::port
