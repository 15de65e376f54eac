#include "veltra/persistence/models/dynamic_database/column_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::persistence {
namespace {

using D = DynamicColumnType;
using C = ColumnType;
using Op = ConditionalFilterExpressionOperator;

struct DynamicTypeCase {
  D type;
  C display;
  bool option;
  HostSqlType host;
  const char* defaultOrError;  // the SQL default, or the message of the refusal
  bool hasDefault;
};

TEST(DynamicColumnTypeTest, EachTypeKnowsItsDisplayTypeOptionKindStorageAndDefault) {
  const std::vector<DynamicTypeCase> cases = {
      {D::text, C::text, false, HostSqlType::string, "\"\"", true},
      {D::number, C::number, false, HostSqlType::int_, "0", true},
      {D::decimalNumber, C::decimalNumber, false, HostSqlType::double_, "0", true},
      {D::boolean, C::boolean, false, HostSqlType::bool_, "0", true},
      {D::singleSelect, C::singleSelect, true, HostSqlType::json, "\"\"", true},
      {D::exclusiveSelect, C::exclusiveSelect, true, HostSqlType::json, "\"\"", true},
      {D::multiSelect, C::multiSelect, true, HostSqlType::json, "\"\"", true},
      {D::artifactReferenceId, C::artifactCoordinateId, false, HostSqlType::tsid,
       "artifactReferenceId don't has a default value.", false},
      {D::artifactCoordinateId, C::artifactCoordinateId, false, HostSqlType::tsid,
       "artifactCoordinateId don't has a default value.", false},
      {D::date, C::date, false, HostSqlType::date, "(strftime('%s', CURRENT_DATE) * 1000000)", true},
      {D::dateTime, C::dateTime, false, HostSqlType::dateTime, "(strftime('%s', CURRENT_TIMESTAMP) * 1000000)", true},
      {D::tsid, C::tsid, false, HostSqlType::tsid, "tsid don't has a default value.", false},
  };
  ASSERT_EQ(cases.size(), kDynamicColumnTypeNames.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.type));
    EXPECT_EQ(toColumnType(c.type), c.display);
    EXPECT_EQ(isAOption(c.type), c.option);
    EXPECT_EQ(hostSqlType(c.type), c.host);
    if (c.hasDefault) {
      EXPECT_EQ(defaultValue(c.type), c.defaultOrError);
    } else {
      try {
        defaultValue(c.type);
        ADD_FAILURE() << "expected a refusal";
      } catch (const UnsupportedColumnOperationError& e) {
        EXPECT_STREQ(e.what(), c.defaultOrError);
      }
    }
  }
}

TEST(DynamicColumnTypeTest, TextFormsNameTheEnumAndTheValue) {
  EXPECT_EQ(toString(D::decimalNumber), "DynamicColumnType.decimalNumber");
  EXPECT_EQ(toString(ColumnStatus::active), "ColumnStatus.active");
  EXPECT_EQ(toString(RelationType::manyToMany), "RelationType.manyToMany");
  EXPECT_EQ(toString(HostSqlType::bool_), "HostSqlType.bool");
  EXPECT_EQ(hostSqlTypeIndex(HostSqlType::json), 7);
}

struct DisplayTypeCase {
  C type;
  const char* en;
  const char* pt;
  std::vector<Op> operators;
  ValueType valueType;
};

TEST(ColumnTypeTest, NamesOperatorsAndValueTypes) {
  const std::vector<Op> numeric = {Op::equals,   Op::notEquals,        Op::greaterThan, Op::greaterOrEqualsThan,
                                   Op::lessThan, Op::lessOrEqualsThan, Op::between};
  const std::vector<DisplayTypeCase> cases = {
      {C::text, "Text", "Texto", {Op::like}, ValueType::text},
      {C::number, "Number", "Número", numeric, ValueType::number},
      {C::decimalNumber, "Decimal number", "Número decimal", numeric, ValueType::decimalNumber},
      {C::boolean, "Boolean", "Booleano", {Op::equals}, ValueType::boolean},
      {C::singleSelect, "Single select", "Seleção única", {Op::isIn, Op::isNotIn}, ValueType::list},
      {C::exclusiveSelect, "Exclusive select", "Seleção exclusiva", {Op::isIn, Op::isNotIn}, ValueType::list},
      {C::multiSelect, "Multi select", "Seleção múltipla", {Op::isIn, Op::isNotIn}, ValueType::list},
      {C::artifactCoordinateId, "Reference", "Referência", {}, ValueType::tsid},
      {C::date, "Date", "Data", {Op::equals, Op::between}, ValueType::date},
      {C::dateTime, "Date and time", "Data e hora", {Op::equals, Op::between}, ValueType::dateTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.type));
    EXPECT_EQ(typeName(c.type, "en"), c.en);
    EXPECT_EQ(typeName(c.type, "pt"), c.pt);
    EXPECT_EQ(availableConditionalOperators(c.type), c.operators);
    EXPECT_EQ(toValueType(c.type), c.valueType);
  }
  // Both artifact kinds of stored column show as a reference.
  EXPECT_EQ(typeName(toColumnType(D::artifactReferenceId), "pt"), "Referência");
  EXPECT_EQ(typeName(C::dynamic, "pt"), "Dinâmico");
  EXPECT_TRUE(availableConditionalOperators(C::tsid).empty());
  EXPECT_TRUE(availableConditionalOperators(C::dynamic).empty());
  EXPECT_EQ(toValueType(C::tsid), ValueType::tsid);
}

TEST(ColumnTypeTest, OperatorListsAreFreshCopies) {
  auto first = availableConditionalOperators(C::number);
  first.clear();
  EXPECT_EQ(availableConditionalOperators(C::number).size(), 7u);
}

TEST(ColumnTypeTest, TypesWithoutANameOrValueTypeFailNamingTheType) {
  try {
    typeName(C::tsid, "en");
    ADD_FAILURE() << "tsid has no name";
  } catch (const ColumnTypeArgumentError& e) {
    EXPECT_EQ(e.name(), "Tsid type does not have a name");
    EXPECT_EQ(e.invalidValue(), C::tsid);
  }
  try {
    toValueType(C::dynamic);
    ADD_FAILURE() << "dynamic has no value type";
  } catch (const ColumnTypeArgumentError& e) {
    EXPECT_EQ(e.name(), "Dynamic columns have no value type");
    EXPECT_EQ(e.invalidValue(), C::dynamic);
  }
  EXPECT_THROW(typeName(C::text, "fr"), std::invalid_argument);
}

struct EditCase {
  C type;
  std::string before;
  std::string edit;
  std::string after;
};

TEST(ColumnTypeTest, NumericEditorsFilterEdits) {
  const std::string nineteen(19, '1');
  const std::vector<EditCase> cases = {
      {C::number, "1", "-12", "-12"},
      {C::number, "", "-", "-"},
      {C::number, "1", "", ""},
      {C::number, "12", "1-2", "12"},
      {C::number, "1", "1.5", "1"},
      {C::number, "1", "1a", "1"},
      {C::number, "", nineteen + "1", nineteen},
      {C::number, "1", "9223372036854775807", "9223372036854775807"},
      {C::number, "-1", "-922337203685477580", "-922337203685477580"},
      // Nineteen digits that the stored 64-bit column cannot hold keep the previous text.
      {C::number, "922337203685477580", "9223372036854775808", "922337203685477580"},
      {C::number, "1", "9999999999999999999", "1"},
      {C::decimalNumber, "", "-1.25", "-1.25"},
      {C::decimalNumber, "", ".5", ".5"},
      {C::decimalNumber, "1.2", "1.2.3", "1.2"},
      {C::decimalNumber, "", "1.2345678901234567", "1.234567890123456"},
      {C::decimalNumber, "", "12345678901234567890", "12345678901234567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    auto formatters = inputFormatters(c.type);
    ASSERT_TRUE(formatters.has_value());
    EXPECT_EQ(applyInputFormatters(*formatters, c.before, c.edit), c.after);
  }
  for (C other : {C::text, C::boolean, C::date, C::dateTime, C::tsid, C::dynamic, C::multiSelect}) {
    EXPECT_FALSE(inputFormatters(other).has_value()) << toString(other);
  }
}

}  // namespace
}  // namespace veltra::persistence
