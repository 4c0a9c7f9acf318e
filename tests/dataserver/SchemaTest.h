// Fixture of the schema tests: a seeded database of the group's own, statements run as the client sends
// them, and results read back as texts (NULL reads as "NULL").
#pragma once

#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvane::test {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

class SchemaTest : public SeededDbTestGroup {
 protected:
  // Runs each statement on a connection of its own; a failure fails the test with the statement.
  static void RunAll(const std::vector<std::string>& statements);
  // Runs one statement that must fail; returns the server's message.
  static std::string RunFailing(const std::string& statement);
  // The first column of the first row, "<none>" without one.
  static std::string Value(const std::string& sql);
  // Every row of the first result of the statement (a CALL included); fails the test when it fails.
  static Rows Query(const std::string& sql);
  // The first row, its columns joined by "|"; "<none>" without a row.
  static std::string Line(const std::string& sql);
  // The EXPLAIN rows of a query: the access type and key of each table ("r:range:idx_record_newest").
  static std::vector<std::string> Plan(const std::string& sql);
};

// A group whose tests share rows: CommonRows are written once, before the group's first test.
class FilledSchemaTest : public SchemaTest {
 protected:
  static void SetUpTestSuite() {
    SchemaTest::SetUpTestSuite();
    filled_ = false;
  }
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure() || filled_) return;
    filled_ = true;
    RunAll(CommonRows());
  }
  virtual std::vector<std::string> CommonRows() const = 0;

 private:
  static inline bool filled_ = false;
};

}  // namespace telvane::test
