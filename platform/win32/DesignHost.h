// How the Windows package module meets the program that loads it.
//
// The module carries its own copy of the class library, and C++ exceptions
// and objects of that library cannot cross into another module. A design
// host therefore reaches it through plain C functions: when the loading
// program exports a function named KORVANE_DESIGN_HOST_EXPORT,
//
//   extern "C" __declspec(dllexport) void KorvaneDesignHost(
//       const KorvaneModuleServices* Services);
//
// the module's start-up unit (SysInit) calls it when the module is
// initialized with the module's services, and again with nullptr when it is
// finalized. No exception leaves a service: failures come back as text.
// Texts are UTF-8; a service that writes text returns the length of the
// whole text (without the NUL) and writes as much as fits, NUL-terminated.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define KORVANE_DESIGN_HOST_EXPORT "KorvaneDesignHost"

typedef struct KorvaneModuleServices {
  int Size;  // sizeof(KorvaneModuleServices): later versions only add members

  // What the package's Register routines registered, one line each:
  //   palette <page>: <class>, <class>...
  //   component editor <class>: <editor>
  //   property editor <type> <class>.<property>: <editor>
  int (*DescribeRegistrations)(char* Buffer, int Size);

  // What a designer gives a component of the class, one line each:
  //   palette page: <page or empty>
  //   component editor: <editor or empty>
  //   property <name>: <editor or empty>     (each published property)
  // or "no class <name>" when the class is not registered.
  int (*DescribeClass)(const char* ClassName, char* Buffer, int Size);

  // Reads a form or data module from its form file (text or binary) into a
  // new root; returns the root, or nullptr with the error in Error.
  void* (*ReadModule)(const char* Data, int DataSize, char* Error, int ErrorSize);
  // The component of that name owned by a root read above, or nullptr.
  void* (*FindComponent)(void* Root, const char* Name);
  // Frees a root read above and everything it owns.
  void (*DestroyModule)(void* Root);

  // Reads a form file from disk; Encoding names the code page of a text
  // file that is not UTF-8 (NULL or "" for UTF-8). As ReadModule.
  void* (*ReadModuleFile)(const char* FileName, const char* Encoding, char* Error, int ErrorSize);
  // Saves a root read above to a file in the text form, atomically: 0, or
  // -1 with the error in Error (the old file is then as it was).
  int (*WriteModuleFile)(void* Root, const char* FileName, char* Error, int ErrorSize);

  // The form resource of that name (a form class in capitals), as the class
  // library finds it when it creates the form, in the text form; -1 with
  // the error in Buffer when there is none.
  int (*FormResourceText)(const char* ResourceName, char* Buffer, int Size);
} KorvaneModuleServices;

typedef void (*KorvaneDesignHostProc)(const KorvaneModuleServices* Services);

#ifdef __cplusplus
}

namespace korvane::win32 {

// Called by the module's start-up unit: hands the services to the loading
// program when it asks for them, and takes them back.
void OfferServicesToHost() noexcept;
void WithdrawServicesFromHost() noexcept;

}  // namespace korvane::win32
#endif
