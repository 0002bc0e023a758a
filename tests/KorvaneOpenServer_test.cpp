// korvane open on a PostgreSQL server: the example's form, unchanged, on
// the orders database that the server stage loads from
// examples/orders.pgsql, through a server alias.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDatabase.h"

namespace {

using korvane::test::RawServer;
using korvane::test::Setting;
using korvane::test::ShellQuoted;
using testing::HasSubstr;

// One table of the form does not exist on the server. Five data sets must open all the same, and
// the run must end with status 1.
TEST(KorvaneOpenServer, ExampleFormOpensOnTheServerAndReportsTheMissingTable) {
  std::optional<RawServer> raw;
  KORVANE_REQUIRE_SERVER(raw);
  // Connects to the orders database directly first, so a database that was not loaded is reported
  // as such and not as six failing data sets.
  ASSERT_EQ(RawServer("orders").Error(), "") << "the server stage loads examples/orders.pgsql";
  korvane::test::TempDir dir;
  // The form stays unchanged because the alias Orders carries the driver, host and port of the
  // server.
  const std::string aliases =
      dir.WriteFile("aliases.ini", "[Orders]\ndriver = postgresql\nhost = " + Setting("PGHOST") +
                                       "\nport = " + Setting("PGPORT") + "\ndbname = orders\n");
  const auto run = korvane::test::RunKorvane(
      dir.Path(), "open --aliases " + ShellQuoted(aliases) + " " +
                      ShellQuoted(std::string(KORVANE_SOURCE_DIR) + "/examples/Orders.dfm"));
  EXPECT_EQ(run.ExitCode, 1) << run.Stderr;
  EXPECT_THAT(run.Stdout, HasSubstr("6 data sets: 5 open, 1 failed"));
  // The patterns allow any number of spaces, so column widths may change.
  EXPECT_THAT(run.Stdout, testing::ContainsRegex("tblItems +TTable +OrdersDB +open +8"));
  EXPECT_THAT(run.Stdout, testing::ContainsRegex("qryBigOrders +TQuery +OrdersDB +open +3"));
  EXPECT_THAT(run.Stderr, HasSubstr("tblVendors: Cannot open table 'vendors' of database "
                                    "'OrdersDB' (postgresql://"));
  // 42P01 is PostgreSQL's code for an undefined table.
  EXPECT_THAT(run.Stderr, HasSubstr("relation \"vendors\" does not exist [SQLSTATE 42P01]"));
  EXPECT_THAT(run.Stderr, HasSubstr("Can't open Table - vendors"));
}

}  // namespace
