#include "veltra/flows/formulas/formula_value.h"

#include <charconv>

#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {

std::string DataReference::toFormulaString() const { return core::pathToFormulaString(path, flowFormulaLexer()); }

bool operator==(const DataReference& a, const DataReference& b) {
  if (a.path.size() != b.path.size()) return false;
  for (std::size_t i = 0; i < a.path.size(); ++i) {
    if (!core::PathComponentEqual{}(a.path[i], b.path[i])) return false;
  }
  return true;
}

namespace {

std::string doubleText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)ec;
  std::string s(buffer, end);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string FormulaValue::toString() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return doubleText(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const core::Date& v) const { return v.format(); }
    std::string operator()(const core::DateTime& v) const {
      return std::to_string(v.time_since_epoch().count()) + "us";
    }
    std::string operator()(const std::shared_ptr<const FormulaList>& v) const {
      std::string out = "[";
      for (std::size_t i = 0; i < v->size(); ++i) out += (i ? ", " : "") + (*v)[i].toString();
      return out + "]";
    }
    std::string operator()(const MultipleOptionEntry& v) const { return v.value; }
    std::string operator()(const Tsid& v) const { return v.toDecimal(); }
    std::string operator()(const DataReference& v) const { return v.toFormulaString(); }
    std::string operator()(const NumericVector& v) const {
      std::string out = "[";
      for (std::size_t i = 0; i < v.values.size(); ++i) out += (i ? ", " : "") + doubleText(v.values[i]);
      return out + "]";
    }
  };
  return std::visit(Visitor{}, v_);
}

bool operator==(const FormulaValue& a, const FormulaValue& b) {
  if (a.isList() && b.isList()) return a.list() == b.list();
  // NaN equals NaN here, so that results can be compared in tests and caches.
  if (a.isNaN() && b.isNaN()) return true;
  return a.v_ == b.v_;
}

}  // namespace veltra::flows
