#pragma once
// Filter expressions: conditions on one column combined by AND and OR into a tree. Expressions have no value
// equality: two are equal only when they are the same object.

#include <memory>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence::data_sources {

class FilterExpression;
class ConditionalFilterExpression;
class AndFilterExpression;
class OrFilterExpression;
using FilterExpressionPtr = std::shared_ptr<const FilterExpression>;
using ConditionalFilterExpressionPtr = std::shared_ptr<const ConditionalFilterExpression>;

template <class R>
class FilterExpressionVisitor {
 public:
  virtual ~FilterExpressionVisitor() = default;
  virtual R visitAndExpression(const AndFilterExpression& expression) = 0;
  virtual R visitOrExpression(const OrFilterExpression& expression) = 0;
  virtual R visitConditional(const ConditionalFilterExpression& expression) = 0;
};

class FilterExpression : public std::enable_shared_from_this<FilterExpression> {
 public:
  // Deeper trees (expressions, ranges and lists together) are refused on reading.
  static constexpr int kMaxReadDepth = 200;

  virtual ~FilterExpression() = default;

  FilterExpressionType type() const { return type_; }
  bool isSystem() const { return isSystem_; }

  virtual Json toJson() const = 0;
  virtual std::string toString() const = 0;

  template <class R>
  R accept(FilterExpressionVisitor<R>& visitor) const;

  static FilterExpressionPtr fromJson(const Json& json);

 protected:
  FilterExpression(FilterExpressionType type, bool isSystem) : type_(type), isSystem_(isSystem) {}

 private:
  FilterExpressionType type_;
  bool isSystem_;
};

class ConditionalFilterExpression final : public FilterExpression {
 public:
  static ConditionalFilterExpressionPtr create(platform::tsid::Tsid columnId, ConditionalFilterExpressionOperator op,
                                               FilterValuePtr value, bool isSystem = false);
  static ConditionalFilterExpressionPtr fromJson(const Json& json);

  platform::tsid::Tsid columnId() const { return columnId_; }
  ConditionalFilterExpressionOperator operator_() const { return op_; }
  const FilterValuePtr& value() const { return value_; }
  ConditionalFilterExpressionPtr ptr() const {
    return std::static_pointer_cast<const ConditionalFilterExpression>(shared_from_this());
  }

  Json toJson() const override;
  std::string toString() const override;

  ConditionalFilterExpression(platform::tsid::Tsid columnId, ConditionalFilterExpressionOperator op,
                              FilterValuePtr value, bool isSystem)
      : FilterExpression(FilterExpressionType::conditional, isSystem),
        columnId_(columnId),
        op_(op),
        value_(std::move(value)) {}

 private:
  platform::tsid::Tsid columnId_;
  ConditionalFilterExpressionOperator op_;
  FilterValuePtr value_;
};

// The common part of AND and OR.
class GroupFilterExpression : public FilterExpression {
 public:
  const std::vector<FilterExpressionPtr>& expressions() const { return expressions_; }
  Json toJson() const override;
  std::string toString() const override;

 protected:
  GroupFilterExpression(FilterExpressionType type, std::vector<FilterExpressionPtr> expressions, bool isSystem)
      : FilterExpression(type, isSystem), expressions_(std::move(expressions)) {}

 private:
  std::vector<FilterExpressionPtr> expressions_;
};

class AndFilterExpression final : public GroupFilterExpression {
 public:
  static std::shared_ptr<AndFilterExpression> create(std::vector<FilterExpressionPtr> expressions,
                                                     bool isSystem = false);
  static std::shared_ptr<AndFilterExpression> fromJson(const Json& json);
  AndFilterExpression(std::vector<FilterExpressionPtr> expressions, bool isSystem)
      : GroupFilterExpression(FilterExpressionType::and_, std::move(expressions), isSystem) {}
};

class OrFilterExpression final : public GroupFilterExpression {
 public:
  static std::shared_ptr<OrFilterExpression> create(std::vector<FilterExpressionPtr> expressions,
                                                    bool isSystem = false);
  static std::shared_ptr<OrFilterExpression> fromJson(const Json& json);
  OrFilterExpression(std::vector<FilterExpressionPtr> expressions, bool isSystem)
      : GroupFilterExpression(FilterExpressionType::or_, std::move(expressions), isSystem) {}
};

template <class R>
R FilterExpression::accept(FilterExpressionVisitor<R>& visitor) const {
  switch (type_) {
    case FilterExpressionType::and_:
      return visitor.visitAndExpression(static_cast<const AndFilterExpression&>(*this));
    case FilterExpressionType::or_:
      return visitor.visitOrExpression(static_cast<const OrFilterExpression&>(*this));
    case FilterExpressionType::conditional:
      break;
  }
  return visitor.visitConditional(static_cast<const ConditionalFilterExpression&>(*this));
}

}  // namespace veltra::persistence::data_sources
