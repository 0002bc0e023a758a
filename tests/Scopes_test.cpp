#include "platform/core/Scopes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using korvane::TScopeExit;
using korvane::TScopeFail;
using korvane::TScopeValue;

TEST(Scopes, ExitRunsOnEveryWayOutUnlessReleased) {
  int runs = 0;
  {
    TScopeExit s([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        TScopeExit s([&] { ++runs; });
        throw std::runtime_error("x");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
  {
    TScopeExit s([&] { ++runs; });
    s.Release();
  }
  EXPECT_EQ(runs, 2);
}

TEST(Scopes, FailRunsOnlyWhenAnExceptionLeavesTheBlock) {
  int undone = 0;
  {
    TScopeFail s([&] { ++undone; });
  }
  EXPECT_EQ(undone, 0);
  try {
    TScopeFail s([&] { ++undone; });
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(undone, 1);
}

// A scope made while another exception unwinds (in a destructor, say) and
// left normally is no failure of its own block.
TEST(Scopes, FailInsideAnUnwindingDestructorCountsOnlyItsOwnBlock) {
  int undone = 0;
  struct TInner {
    int& Undone;
    ~TInner() {
      TScopeFail s([&] { ++Undone; });
    }
  };
  try {
    TInner inner{undone};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(undone, 0);
}

TEST(Scopes, AnUndoThatRaisesLeavesTheFirstErrorStanding) {
  try {
    TScopeFail s([] { throw std::logic_error("undo"); });
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

TEST(Scopes, ValueIsSetForTheBlockAndGivenBack) {
  std::string mode = "idle";
  bool flag = false;
  try {
    TScopeValue m(mode, "busy");
    TScopeValue f(flag, true);
    EXPECT_EQ(mode, "busy");
    EXPECT_TRUE(flag);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mode, "idle");
  EXPECT_FALSE(flag);
}

}  // namespace
