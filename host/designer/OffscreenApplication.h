// OffscreenApplication: the Qt application and the Qt backend of the user
// interface for a program that drives the designer without a display (the
// benchmark), so that it includes no Qt header itself.
#pragma once

#include <memory>

namespace korvane::designer {

class TOffscreenApplication {
 public:
  // Renders off screen unless QT_QPA_PLATFORM names a platform; installs
  // the Qt backend until the object goes.
  TOffscreenApplication();
  ~TOffscreenApplication();
  TOffscreenApplication(const TOffscreenApplication&) = delete;
  TOffscreenApplication& operator=(const TOffscreenApplication&) = delete;

  // Handles the events waiting (painting, the refreshes a change posted).
  static void ProcessEvents();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvane::designer
