// korvane-package-probe MODULE: opens a package module as a designer host
// does (initializes it, calls its Register routines) and releases it. The
// package loader runs it in a process of its own before a host opens a
// module it has not seen, so that a module that crashes or hangs the
// system's dynamic loader does that here, where the loader sees it.
//
// Exit status: 0 the module loaded and was released; 3 it was refused, the
// reason on standard error (the host's own load finds the same); 2 usage.
// A crash ends it by its signal.
#include <cstring>
#include <iostream>

#include "platform/designtime/PackageLoader.h"

// Under the address sanitizer a crash of the module ends the probe by its
// signal, as in every other build, not by the sanitizer's report and exit.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_PROBE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_PROBE_SANITIZED 1
#endif
#endif
#ifdef KORVANE_PROBE_SANITIZED
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0";
}
#endif

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::cerr << "usage: korvane-package-probe MODULE\n"
                 "Loads the package module MODULE as a designer host would and releases it.\n"
                 "Exit status: 0 loaded, 3 refused (the reason on standard error), 2 usage.\n";
    return 2;
  }
  korvane::TPackageLoadOptions options;
  options.ProbeProgram.clear();  // this is the probe
  options.ProbeCache.clear();
  try {
    korvane::TPackageModule::Load(argv[1], options)->Unload();
  } catch (const std::exception& e) {
    std::cerr << "korvane-package-probe: " << e.what() << '\n';
    return 3;
  }
  return 0;
}
