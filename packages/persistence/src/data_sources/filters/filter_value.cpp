#include "veltra/persistence/data_sources/filters/filter_value.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "iso_date_time.h"
#include "read_depth.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/database/converters/enum_converters.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Future;
using platform::async::Stream;
using platform::async::StreamController;
using platform::async::StreamSubscription;
using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;
using Result = DynamicFilterResolverResult;

const Json* member(const Json& json, const char* key) {
  auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

const char* declaredName(DeclaredRawType d) {
  switch (d) {
    case DeclaredRawType::any:
      return "any";
    case DeclaredRawType::text:
      return "String";
    case DeclaredRawType::list:
      return "List";
  }
  return "any";
}

std::string optionalTsidText(const std::optional<Tsid>& id) { return id ? id->toDecimal() : "null"; }

ValueType readValueType(const Json* json) {
  if (!json || !json->is_string()) throw FilterTypeError("A value type must be text, got " + detail::jsonText(json));
  return valueTypeFromString(json->get<std::string>());
}

std::optional<std::int64_t> jsonInteger(const Json& json) {
  if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<std::int64_t>();
  if (json.is_number_unsigned()) {
    auto u = json.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

FilterRawValue jsonNumber(const Json& json) {
  if (auto i = jsonInteger(json)) return *i;
  return json.get<double>();
}

// A date that can also be written back (the writer counts microseconds in 64 bits).
core::Date checkedDate(core::Date date, const Json& json) {
  try {
    (void)date.toMicrosecondsSinceEpoch();
  } catch (const std::exception&) {
    throw FilterFormatError("Date out of range: " + detail::jsonText(json));
  }
  return date;
}

// An instant that can be written back as text too: calendar arithmetic on one near the ends of 64-bit
// microseconds overflows, so only the years a calendar date can hold are taken.
core::DateTime checkedDateTime(core::DateTime t, const Json& json) {
  using namespace std::chrono;
  static const auto first = sys_days(year::min() / January / 1);
  static const auto last = sys_days(year::max() / December / 31) + days(1);
  if (t < first || t >= last) throw FilterFormatError("Date-time out of range: " + detail::jsonText(json));
  return t;
}

// A bare value of an older between form: its type is inferred from the decoded value.
FilterRawValue decodeBare(const Json& json) {
  detail::ReadDepthGuard guard(json);
  if (json.is_string()) return json.get<std::string>();
  if (json.is_boolean()) return json.get<bool>();
  if (json.is_number()) return jsonNumber(json);
  if (json.is_array()) {
    FilterRawValue::List list;
    for (const auto& e : json) {
      if (e.is_null()) throw FilterTypeError("A list element cannot be null");
      list.push_back(decodeBare(e));
    }
    return list;
  }
  throw FilterTypeError("A between bound cannot be " + detail::jsonText(json));
}

FilterRawValue readList(const Json& json) {
  Json decoded;
  const Json* array = &json;
  if (json.is_string()) {
    const std::string& text = json.get_ref<const std::string&>();
    if (platform::json::textTooDeep(text, detail::kMaxFilterJsonNesting)) {
      throw FilterFormatError("List value nested deeper than " + std::to_string(detail::kMaxFilterJsonNesting) + " levels");
    }
    decoded = Json::parse(text, nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
      throw FilterFormatError("List value must be a List or String: " + detail::jsonText(json));
    }
    array = &decoded;
  } else if (!json.is_array()) {
    throw FilterFormatError("List value must be a List or String: " + detail::jsonText(json));
  }
  FilterRawValue::List list;
  list.reserve(array->size());
  for (const auto& item : *array) {
    detail::ReadDepthGuard guard(item);
    if (!item.is_object()) throw FilterFormatError("Invalid list item shape: " + detail::jsonText(item));
    ValueType type = readValueType(member(item, "type"));
    const Json* value = member(item, "value");
    if (!value) throw FilterArgumentError("Value cannot be null");
    list.push_back(deserializeTypedValue(type, *value));
  }
  return list;
}

std::shared_ptr<LiteralFilterValue> literalFromLegacyBound(const Json& json) {
  if (json.is_object()) {
    ValueType type = readValueType(member(json, "type"));
    const Json* value = member(json, "value");
    if (!value) throw FilterArgumentError("Value cannot be null");
    return LiteralFilterValue::create(type, deserializeTypedValue(type, *value));
  }
  if (json.is_null()) throw FilterTypeError("A between bound cannot be null");
  return LiteralFilterValue::fromObject(decodeBare(json));
}

// Filters stored before values had a "kind".
FilterValuePtr retroCompatible(const Json& json, Op op) {
  if (op != Op::between) return LiteralFilterValue::fromJson(json);
  const Json* value = member(json, "value");
  if (!value || !value->is_array()) {
    throw FilterTypeError("The value of an older between filter must be a list, got " + detail::jsonText(value));
  }
  if (value->size() != 2) throw FilterFormatError("Between operator requires exactly 2 values");
  auto start = literalFromLegacyBound((*value)[0]);
  auto end = literalFromLegacyBound((*value)[1]);
  return RangeFilterValue::create(std::move(start), std::move(end));
}

// ---- coroutines of the values (each holds its value) ---------------------------------------------------------

Future<FilterRawValue> rangeRawValue(std::shared_ptr<RangeFilterValue> self) {
  auto startFuture = self->start()->rawValue();
  auto endFuture = self->end()->rawValue();
  FilterRawValue first;
  try {
    first = co_await startFuture;
  } catch (...) {
    endFuture.ignore();
    throw;
  }
  FilterRawValue second = co_await endFuture;
  FilterRawValue::List both;
  both.push_back(std::move(first));
  both.push_back(std::move(second));
  co_return FilterRawValue(std::move(both));
}

Future<FilterValuePtr> rangeClone(std::shared_ptr<RangeFilterValue> self, Tsid target, TsidMap idMap) {
  FilterValuePtr start = co_await self->start()->cloneIntoDataView(target, idMap);
  FilterValuePtr end = co_await self->end()->cloneIntoDataView(target, idMap);
  FilterValuePtr clone = RangeFilterValue::create(std::move(start), std::move(end));
  co_return clone;
}

Future<std::optional<Tsid>> resolvedCoordinate(std::shared_ptr<ResolvedFilterValue> self) {
  if (self->artifactCoordinateId()) co_return self->artifactCoordinateId();
  if (!self->artifactReferenceId()) co_return std::nullopt;
  auto references = self->referenceResolver();
  Tsid referenceId = *self->artifactReferenceId();
  std::optional<Tsid> found = co_await references->destinyCoordinateByReferenceId(referenceId);
  if (found) self->setArtifactCoordinateId(found);
  co_return found;
}

Future<FilterRawValue> resolvedRawValue(std::shared_ptr<ResolvedFilterValue> self) {
  if (!self->lastResult()) {
    std::optional<Tsid> coordinate = co_await self->resolveCoordinateId();
    auto resolver = self->resolver();
    Result result = co_await resolver->resolve(coordinate, self->type());
    self->setLastResult(std::move(result));
  }
  if (self->lastResult()->isError()) throw InvalidDynamicFilterErrorException();
  co_return self->lastResult()->value();
}

Future<void> resolvedWatch(std::shared_ptr<ResolvedFilterValue> self, StreamController<Result> out,
                           std::shared_ptr<StreamSubscription> inner, std::shared_ptr<bool> cancelled) {
  std::exception_ptr failure;
  std::optional<Tsid> coordinate;
  try {
    coordinate = co_await self->resolveCoordinateId();
  } catch (...) {
    failure = std::current_exception();
  }
  if (*cancelled) co_return;
  Stream<Result> source;
  if (!failure) {
    try {
      source = self->resolver()->watch(coordinate, self->type());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    out.addError(failure);
    out.close().ignore();
    co_return;
  }
  std::weak_ptr<ResolvedFilterValue> weak = self;
  *inner = source.listen(
      [weak, out](Result r) {
        if (auto value = weak.lock()) value->setLastResult(r);
        if (!out.isClosed()) out.add(std::move(r));
      },
      [out](std::exception_ptr e) {
        if (!out.isClosed()) out.addError(e);
      },
      [out] { out.close().ignore(); });
}

Future<FilterValuePtr> resolvedClone(std::shared_ptr<ResolvedFilterValue> self, Tsid target, TsidMap idMap) {
  std::optional<Tsid> coordinate = co_await self->resolveCoordinateId();
  auto resolver = self->resolver();
  std::optional<Tsid> newCoordinate = co_await resolver->clone(coordinate, std::move(idMap));
  std::optional<Tsid> reference = self->artifactReferenceId();
  if (newCoordinate) {
    auto references = self->referenceResolver();
    reference = co_await references->createReference(*newCoordinate, target, false);
  }
  FilterValuePtr clone =
      ResolvedFilterValue::create(self->resolverName(), self->type(), reference, std::nullopt, self->declared());
  co_return clone;
}

Future<void> resolvedCreateReference(std::shared_ptr<ResolvedFilterValue> self, Tsid viewCoordinateId) {
  if (!self->artifactCoordinateId()) throw std::runtime_error("No coordinate id found for the created dataView.");
  auto references = self->referenceResolver();
  Tsid destination = *self->artifactCoordinateId();
  Tsid id = co_await references->createReference(destination, viewCoordinateId, true);
  self->setArtifactReferenceId(id);
}

Future<void> resolvedDeleteReference(std::shared_ptr<ResolvedFilterValue> self) {
  if (!self->artifactReferenceId()) throw std::runtime_error("No reference id found for the created dataView.");
  auto references = self->referenceResolver();
  Tsid id = *self->artifactReferenceId();
  co_await references->deleteReference(id);
  self->setArtifactReferenceId(std::nullopt);
}

Future<void> resolvedDeleteArtifact(std::shared_ptr<ResolvedFilterValue> self) {
  std::optional<Tsid> coordinate = co_await self->resolveCoordinateId();
  auto resolver = self->resolver();
  co_await resolver->delete_(coordinate);
}

}  // namespace

// ---- encoding ----------------------------------------------------------------------------------------------------

Json serializeTypedValue(ValueType type, const FilterRawValue& value) {
  if (!accepts(type, value)) {
    throw FilterTypeError(std::string("A ") + valueTypeName(type) + " filter value cannot hold the " +
                          value.typeName() + " " + value.toString());
  }
  switch (type) {
    case ValueType::text:
    case ValueType::string:
      return value.text();
    case ValueType::number:
    case ValueType::decimalNumber:
      if (value.isInteger()) return value.integer();
      if (!std::isfinite(value.real())) {
        throw FilterTypeError("A number filter value must be finite, got " + value.toString());
      }
      return value.real();
    case ValueType::boolean:
      return value.boolean();
    case ValueType::dateTime:
    case ValueType::datetime:
      return value.dateTime().time_since_epoch().count();
    case ValueType::date:
      return value.date().toMicrosecondsSinceEpoch();
    case ValueType::tsid:
      return value.tsid().toDecimal();
    case ValueType::list: {
      Json items = Json::array();
      for (const auto& element : value.list()) {
        ValueType elementType = inferValueType(element);
        Json item = Json::object();
        item["type"] = valueTypeName(elementType);
        item["value"] = serializeTypedValue(elementType, element);
        items.push_back(std::move(item));
      }
      return items;
    }
  }
  return nullptr;
}

FilterRawValue deserializeTypedValue(ValueType type, const Json& json) {
  if (json.is_null()) throw FilterArgumentError("Value cannot be null");
  switch (type) {
    case ValueType::text:
    case ValueType::string:
      if (json.is_string()) return json.get<std::string>();
      // A number under a text type is taken as its text, so that the filter can be written back.
      if (json.is_number()) return cast(type, jsonNumber(json));
      throw FilterTypeError(std::string("A ") + valueTypeName(type) + " filter value cannot be " + detail::jsonText(json));
    case ValueType::number:
    case ValueType::decimalNumber:
      if (json.is_number()) return jsonNumber(json);
      throw FilterTypeError(std::string("A ") + valueTypeName(type) + " filter value cannot be " + detail::jsonText(json));
    case ValueType::boolean:
      if (json.is_boolean()) return json.get<bool>();
      throw FilterTypeError("A boolean filter value cannot be " + detail::jsonText(json));
    case ValueType::dateTime:
    case ValueType::datetime:
      if (auto micros = jsonInteger(json)) return checkedDateTime(core::DateTime(std::chrono::microseconds(*micros)), json);
      if (json.is_string()) {
        if (auto t = detail::parseIsoDateTime(json.get<std::string>())) return checkedDateTime(*t, json);
        throw FilterFormatError("Invalid date-time: " + detail::jsonText(json));
      }
      throw FilterTypeError("A date-time filter value cannot be " + detail::jsonText(json));
    case ValueType::date:
      if (auto micros = jsonInteger(json)) return checkedDate(core::Date::fromMicrosecondsSinceEpoch(*micros), json);
      if (json.is_string()) {
        if (auto t = detail::parseIsoDateTime(json.get<std::string>())) {
          return checkedDate(core::Date::fromDateTime(*t, core::DateTimeZone::local), json);
        }
        throw FilterFormatError("Invalid date: " + detail::jsonText(json));
      }
      throw FilterTypeError("A date filter value cannot be " + detail::jsonText(json));
    case ValueType::tsid: {
      if (auto i = jsonInteger(json)) return Tsid(*i);
      std::string text = json.is_string() ? json.get<std::string>() : detail::jsonText(json);
      try {
        return Tsid::fromDecimal(text);
      } catch (const platform::tsid::TsidError& e) {
        throw FilterFormatError(std::string("Invalid tsid: ") + detail::jsonText(json) + " (" + e.what() + ")");
      }
    }
    case ValueType::list:
      return readList(json);
  }
  throw FilterTypeError("Unknown value type");
}

// ---- reading -----------------------------------------------------------------------------------------------------

FilterValuePtr FilterValue::fromJson(const Json& json, std::optional<Op> op) {
  detail::ReadDepthGuard guard(json);
  if (!json.is_object()) throw FilterTypeError("A filter value must be a JSON object, got " + detail::jsonText(json));
  const Json* kind = member(json, "kind");
  if ((!kind || kind->is_null()) && op) return retroCompatible(json, *op);
  FilterValueKind k = FilterValueKind::literal;
  if (kind && !kind->is_null()) {
    if (!kind->is_string()) throw FilterTypeError("A filter value's kind must be text, got " + detail::jsonText(kind));
    std::string name = toCamelCaseFromConstantCase(kind->get<std::string>());
    if (name == "literal") {
      k = FilterValueKind::literal;
    } else if (name == "resolved") {
      k = FilterValueKind::resolved;
    } else if (name == "range") {
      k = FilterValueKind::range;
    } else {
      throw FilterArgumentError("Invalid FilterValueKind: " + kind->get<std::string>());
    }
  }
  switch (k) {
    case FilterValueKind::literal:
      return LiteralFilterValue::fromJson(json);
    case FilterValueKind::resolved:
      return ResolvedFilterValue::fromJson(json);
    case FilterValueKind::range:
      return RangeFilterValue::fromJson(json);
  }
  return nullptr;
}

bool sameValue(const FilterValuePtr& a, const FilterValuePtr& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// ---- literal -----------------------------------------------------------------------------------------------------

std::shared_ptr<LiteralFilterValue> LiteralFilterValue::create(ValueType type, FilterRawValue value,
                                                               DeclaredRawType declared) {
  return std::make_shared<LiteralFilterValue>(type, std::move(value), declared);
}

std::shared_ptr<LiteralFilterValue> LiteralFilterValue::fromObject(FilterRawValue value) {
  ValueType type = inferValueType(value);
  return create(type, std::move(value));
}

std::shared_ptr<LiteralFilterValue> LiteralFilterValue::fromJson(const Json& json) {
  const Json* type = member(json, "type");
  const Json* value = member(json, "value");
  if (!type || !value) throw FilterFormatError("Invalid LiteralFilterValue payload: " + detail::jsonText(json));
  ValueType t = readValueType(type);
  return create(t, deserializeTypedValue(t, *value));
}

Future<FilterRawValue> LiteralFilterValue::rawValue() { return Future<FilterRawValue>::value(value_); }

FilterResultStream LiteralFilterValue::watchValueChanges() {
  return FilterResultStream::value(Result(DynamicFilterResolverValue{value_}));
}

Future<FilterValuePtr> LiteralFilterValue::cloneIntoDataView(Tsid, TsidMap) {
  FilterValuePtr clone = create(type(), value_, declared());
  return Future<FilterValuePtr>::value(std::move(clone));
}

Json LiteralFilterValue::toJson() const {
  Json j = Json::object();
  j["kind"] = filterValueKindStored(kind());
  j["type"] = valueTypeName(type());
  j["value"] = serializeTypedValue(type(), value_);
  return j;
}

std::string LiteralFilterValue::toString() const {
  return std::string("LiteralFilterValue<") + declaredName(declared()) + ">(type: " + valueTypeName(type()) +
         ", value: " + value_.toString() + ")";
}

bool LiteralFilterValue::equals(const FilterValue& other) const {
  auto* o = dynamic_cast<const LiteralFilterValue*>(&other);
  return o && o->declared() == declared() && o->type() == type() && o->value_ == value_;
}

std::size_t LiteralFilterValue::hash() const {
  return (static_cast<std::size_t>(kind()) * 31 + static_cast<std::size_t>(type())) * 31 + value_.hash();
}

// ---- range -------------------------------------------------------------------------------------------------------

RangeFilterValue::RangeFilterValue(FilterValuePtr start, FilterValuePtr end)
    : FilterValue(FilterValueKind::range, start->type(), DeclaredRawType::any),
      start_(std::move(start)),
      end_(std::move(end)) {}

std::shared_ptr<RangeFilterValue> RangeFilterValue::create(FilterValuePtr start, FilterValuePtr end) {
  if (!start || !end) throw FilterArgumentError("A range needs a start and an end");
  return std::make_shared<RangeFilterValue>(std::move(start), std::move(end));
}

std::shared_ptr<RangeFilterValue> RangeFilterValue::fromJson(const Json& json) {
  const Json* start = member(json, "start");
  const Json* end = member(json, "end");
  if (!start || !start->is_object()) throw FilterTypeError("A range's start must be an object: " + detail::jsonText(start));
  if (!end || !end->is_object()) throw FilterTypeError("A range's end must be an object: " + detail::jsonText(end));
  auto s = FilterValue::fromJson(*start);
  auto e = FilterValue::fromJson(*end);
  return create(std::move(s), std::move(e));
}

Future<FilterRawValue> RangeFilterValue::rawValue() {
  return rangeRawValue(std::static_pointer_cast<RangeFilterValue>(shared_from_this()));
}

FilterResultStream RangeFilterValue::watchValueChanges() {
  if (shared_) return *shared_;
  if (!channel_) channel_.emplace(StreamController<Result>::broadcast());
  auto channel = *channel_;
  auto forward = [channel](Result r) {
    if (!channel.isClosed()) channel.add(std::move(r));
  };
  auto forwardError = [channel](std::exception_ptr e) {
    if (!channel.isClosed()) channel.addError(e);
  };
  if (!startSubscription_) startSubscription_ = start_->watchValueChanges().listen(forward, forwardError);
  if (!endSubscription_) endSubscription_ = end_->watchValueChanges().listen(forward, forwardError);
  shared_ = channel.stream();
  return *shared_;
}

Future<FilterValuePtr> RangeFilterValue::cloneIntoDataView(Tsid target, TsidMap idMap) {
  return rangeClone(std::static_pointer_cast<RangeFilterValue>(shared_from_this()), target, std::move(idMap));
}

Json RangeFilterValue::toJson() const {
  Json j = Json::object();
  j["kind"] = filterValueKindStored(kind());
  j["start"] = start_->toJson();
  j["end"] = end_->toJson();
  return j;
}

std::string RangeFilterValue::toString() const {
  return "RangeFilterValue(start: " + start_->toString() + ", end: " + end_->toString() + ")";
}

bool RangeFilterValue::equals(const FilterValue& other) const {
  auto* o = dynamic_cast<const RangeFilterValue*>(&other);
  return o && o->declared() == declared() && o->type() == type() && sameValue(o->start_, start_) &&
         sameValue(o->end_, end_);
}

std::size_t RangeFilterValue::hash() const {
  return ((static_cast<std::size_t>(kind()) * 31 + static_cast<std::size_t>(type())) * 31 + start_->hash()) * 31 +
         end_->hash();
}

// ---- resolved ----------------------------------------------------------------------------------------------------

std::shared_ptr<ResolvedFilterValue> ResolvedFilterValue::create(std::string resolverName, ValueType type,
                                                                 std::optional<Tsid> artifactReferenceId,
                                                                 std::optional<Tsid> artifactCoordinateId,
                                                                 DeclaredRawType declared) {
  return std::make_shared<ResolvedFilterValue>(std::move(resolverName), type, artifactReferenceId,
                                               artifactCoordinateId, declared);
}

std::shared_ptr<ResolvedFilterValue> ResolvedFilterValue::fromJson(const Json& json) {
  const Json* name = member(json, "resolverName");
  if (!name || !name->is_string()) throw FilterTypeError("resolverName must be text: " + detail::jsonText(name));
  const Json* reference = member(json, "artifactReferenceId");
  if (!reference || !reference->is_string()) {
    throw FilterTypeError("artifactReferenceId must be text: " + detail::jsonText(reference));
  }
  Tsid referenceId;
  try {
    referenceId = Tsid::fromDecimal(reference->get<std::string>());
  } catch (const platform::tsid::TsidError& e) {
    throw FilterFormatError(std::string("Invalid artifactReferenceId: ") + e.what());
  }
  ValueType type = readValueType(member(json, "type"));
  return create(name->get<std::string>(), type, referenceId);
}

std::shared_ptr<DynamicFilterResolver> ResolvedFilterValue::resolver() const {
  return FilterValueServices::resolver(resolverName_);
}

std::shared_ptr<DynamicFilterReferenceResolver> ResolvedFilterValue::referenceResolver() const {
  return FilterValueServices::referenceResolver();
}

Future<std::optional<Tsid>> ResolvedFilterValue::resolveCoordinateId() {
  return resolvedCoordinate(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()));
}

Future<FilterRawValue> ResolvedFilterValue::rawValue() {
  return resolvedRawValue(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()));
}

FilterResultStream ResolvedFilterValue::watchValueChanges() {
  auto self = std::static_pointer_cast<ResolvedFilterValue>(shared_from_this());
  auto listen = [self](platform::async::StreamHandlers<Result> handlers) -> StreamSubscription {
    StreamController<Result> out;
    auto inner = std::make_shared<StreamSubscription>();
    auto cancelled = std::make_shared<bool>(false);
    out.setOnCancel([inner, cancelled] {
      *cancelled = true;
      inner->cancel().ignore();
    });
    auto subscription = out.stream().listen(std::move(handlers));
    resolvedWatch(self, out, inner, cancelled).ignore();
    return subscription;
  };
  return FilterResultStream(std::make_shared<platform::async::detail::LazySource<Result>>(std::move(listen), false));
}

Future<FilterValuePtr> ResolvedFilterValue::cloneIntoDataView(Tsid target, TsidMap idMap) {
  return resolvedClone(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()), target, std::move(idMap));
}

Future<void> ResolvedFilterValue::createReference(Tsid viewCoordinateId) {
  return resolvedCreateReference(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()), viewCoordinateId);
}

Future<void> ResolvedFilterValue::deleteReference() {
  return resolvedDeleteReference(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()));
}

Future<void> ResolvedFilterValue::deleteResolverArtifact() {
  return resolvedDeleteArtifact(std::static_pointer_cast<ResolvedFilterValue>(shared_from_this()));
}

std::shared_ptr<ResolvedFilterValue> ResolvedFilterValue::retyped(DeclaredRawType declared) const {
  return create(resolverName_, type(), artifactReferenceId_, artifactCoordinateId_, declared);
}

Json ResolvedFilterValue::toJson() const {
  if (!artifactReferenceId_) throw FilterStateError(kMissingReferenceMessage);
  Json j = Json::object();
  j["kind"] = filterValueKindStored(kind());
  j["resolverName"] = resolverName_;
  j["artifactReferenceId"] = artifactReferenceId_->toDecimal();
  j["type"] = valueTypeName(type());
  return j;
}

std::string ResolvedFilterValue::toString() const {
  return std::string("ResolvedFilterValue<") + declaredName(declared()) + ">(resolverName: " + resolverName_ +
         ", type: " + valueTypeName(type()) + ", artifactReferenceId: " + optionalTsidText(artifactReferenceId_) +
         ", artifactCoordinateId: " + optionalTsidText(artifactCoordinateId_) + ")";
}

bool ResolvedFilterValue::equals(const FilterValue& other) const {
  auto* o = dynamic_cast<const ResolvedFilterValue*>(&other);
  return o && o->declared() == declared() && o->type() == type() && o->resolverName_ == resolverName_ &&
         o->artifactReferenceId_ == artifactReferenceId_ && o->artifactCoordinateId_ == artifactCoordinateId_;
}

std::size_t ResolvedFilterValue::hash() const {
  std::size_t h = static_cast<std::size_t>(kind()) * 31 + static_cast<std::size_t>(type());
  h = h * 31 + std::hash<std::string>{}(resolverName_);
  h = h * 31 + (artifactReferenceId_ ? std::hash<Tsid>{}(*artifactReferenceId_) : 0);
  return h * 31 + (artifactCoordinateId_ ? std::hash<Tsid>{}(*artifactCoordinateId_) : 0);
}

}  // namespace veltra::persistence::data_sources
