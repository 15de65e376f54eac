#include "veltra/document_manager/models/document.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

namespace {

template <class E>
std::optional<E> storedEnumByName(std::string_view name) {
  for (E v : persistence::EnumTraits<E>::values()) {
    if (name == persistence::EnumTraits<E>::name(v)) return v;
  }
  return std::nullopt;
}

template <class E>
std::string storedEnumName(E v) {
  return persistence::EnumTraits<E>::name(v);
}

std::shared_ptr<const DocumentManagerLocalizations> textsOf(const core::Locale& locale) {
  return lookupDocumentManagerLocalizations(locale);
}

}  // namespace

FormatDimensions formatDimensions(FormatType format) {
  switch (format) {
    case FormatType::a3: return {420, Units::mm, 297};
    case FormatType::a4: return {297, Units::mm, 210};
    case FormatType::a5: return {210, Units::mm, 148};
    case FormatType::ipad11: return {1688, Units::px, 2388};  // kept as stored documents have it
    case FormatType::ipad129: return {2048, Units::px, 2732};
    case FormatType::tablet11: return {1600, Units::px, 2560};
    case FormatType::tablet13: return {1920, Units::px, 2880};
    case FormatType::tablet146: return {1848, Units::px, 2960};
    case FormatType::custom: return {0, Units::mm, 0};
  }
  return {};
}

double formatDpi(FormatType format) { return formatDimensions(format).units == Units::px ? 2.0 : 1.0; }

bool formatDefaultPortrait(FormatType format) {
  return format == FormatType::a3 || format == FormatType::a4 || format == FormatType::a5 ||
         format == FormatType::custom;
}

const std::vector<FormatType>& paperFormats() {
  static const std::vector<FormatType> all{FormatType::a3, FormatType::a4, FormatType::a5};
  return all;
}

const std::vector<FormatType>& deviceFormats() {
  static const std::vector<FormatType> all{FormatType::ipad11, FormatType::ipad129, FormatType::tablet11,
                                           FormatType::tablet13, FormatType::tablet146};
  return all;
}

std::vector<FormatType> availableFormatsByDocumentType(DocumentType type) {
  std::vector<FormatType> out;
  if (type == DocumentType::free) out = paperFormats();
  out.insert(out.end(), deviceFormats().begin(), deviceFormats().end());
  out.push_back(FormatType::custom);
  return out;
}

std::string formatLocalizedName(FormatType format, const core::Locale& locale) {
  switch (format) {
    case FormatType::a3: return "A3";
    case FormatType::a4: return "A4";
    case FormatType::a5: return "A5";
    case FormatType::ipad11: return "iPad 11''";
    case FormatType::ipad129: return "iPad 12.9''";
    case FormatType::tablet11: return "Tablet 12.9''";  // the label documents have always shown
    case FormatType::tablet13: return "Tablet 13''";
    case FormatType::tablet146: return "Tablet 14.6''";
    case FormatType::custom: return textsOf(locale)->formatCustom;
  }
  return {};
}

Size logicalPixels(Units units, double dpi, double height, double width) {
  if (units == Units::mm) return Size{width * 3.7795275591, height * 3.7795275591};
  return Size{width / dpi, height / dpi};
}

bool hasInvalidDataSources(DocumentType type, const OrderedMap<DMDataSource>& dataSources) {
  return type == DocumentType::form && dataSources.size() != 1;
}

bool shouldShowAddButton(DocumentType type, const OrderedMap<DMDataSource>& dataSources) {
  return !(type == DocumentType::form && !dataSources.empty());
}

std::string requirementText(RequirementType type, const core::Locale& locale) {
  auto t = textsOf(locale);
  return type == RequirementType::optional ? t->requirementOptional : t->requirementMandatory;
}

std::string requirementFormattedText(RequirementType type, const core::Locale& locale) {
  return " (" + requirementText(type, locale) + ")";
}

std::string dataSourceRequirementText(DocumentType type, const core::Locale& locale) {
  return requirementFormattedText(type == DocumentType::free ? RequirementType::optional : RequirementType::mandatory,
                                  locale);
}

std::string documentTypeLocalizedName(DocumentType type, const core::Locale& locale) {
  auto t = textsOf(locale);
  return type == DocumentType::form ? t->documentTypeForm : t->documentTypeFree;
}

Size DocumentFields::computedLogicalPixelsSize() const {
  if (!width || !height || !units || !format) return logicalPixelsSize;
  return logicalPixels(*units, formatDpi(*format), static_cast<double>(*height), static_cast<double>(*width));
}

bool DocumentFields::baseHasEmptyValues() const {
  if (!name || !format) return true;
  // Characters, not bytes, as the setup screen counts them: "Çé" is two.
  std::size_t characters = 0;
  for (unsigned char c : *name)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters < 3;
}

// ---- draft ------------------------------------------------------------------------------------------------

DraftDocument DraftDocument::init(Tsid id, std::string name) {
  DraftDocument d;
  d.id = id;
  d.name = std::move(name);
  d.pagesStructure = {StructureValue::fixed};
  return d;
}

DraftDocument DraftDocument::fromDocument(const FreeDocument& doc) {
  DraftDocument d;
  static_cast<DocumentFields&>(d) = doc;
  d.type = DocumentType::free;
  d.dmDataSources = doc.dmDataSources;
  d.dmDataViews = doc.dmDataViews;
  d.rootContainerId = doc.rootContainerId;
  d.pagesPortrait = doc.pagesPortrait;
  d.pagesStructure = doc.pagesStructure;
  return d;
}

DraftDocument DraftDocument::fromDocument(const FormDocument& doc) {
  DraftDocument d;
  static_cast<DocumentFields&>(d) = doc;
  d.type = DocumentType::form;
  d.dmDataSources.put(doc.dmDataSource.id, doc.dmDataSource);
  return d;
}

DraftDocument DraftDocument::copyWith(std::optional<Tsid> newId, std::optional<Wrapped<std::string>> newName,
                                      std::optional<FormatType> newFormat, std::optional<core::DateTime> newCreation,
                                      std::optional<Size> newSize, std::optional<Wrapped<std::int64_t>> newHeight,
                                      std::optional<Wrapped<std::int64_t>> newWidth,
                                      std::optional<Wrapped<Units>> newUnits, std::optional<DocumentType> newType,
                                      std::optional<OrderedMap<DMDataSource>> newSources,
                                      std::optional<OrderedMap<DMDataView>> newViews,
                                      std::optional<Tsid> newRoot) const {
  DraftDocument d = *this;
  if (newId) d.id = *newId;
  d.name = core::applyWrapped(newName, name);
  if (newFormat) d.format = newFormat;
  if (newCreation) d.creationDate = newCreation;
  if (newSize) d.logicalPixelsSize = *newSize;
  d.height = core::applyWrapped(newHeight, height);
  d.width = core::applyWrapped(newWidth, width);
  d.units = core::applyWrapped(newUnits, units);
  if (newType) d.type = newType;
  if (newSources) d.dmDataSources = std::move(*newSources);
  if (newViews) d.dmDataViews = std::move(*newViews);
  if (newRoot) d.rootContainerId = newRoot;
  return d;
}

DraftDocument DraftDocument::updateName(std::optional<std::string> n) const {
  return copyWith({}, Wrapped<std::string>(std::move(n)));
}
DraftDocument DraftDocument::updateUnits(std::optional<Units> u) const {
  return copyWith({}, {}, {}, {}, {}, {}, {}, Wrapped<Units>(u));
}
DraftDocument DraftDocument::updateHeight(std::optional<std::int64_t> h) const {
  return copyWith({}, {}, {}, {}, {}, Wrapped<std::int64_t>(h));
}
DraftDocument DraftDocument::updateWidth(std::optional<std::int64_t> w) const {
  return copyWith({}, {}, {}, {}, {}, {}, Wrapped<std::int64_t>(w));
}

DraftDocument DraftDocument::updateFormatAndDimensions(FormatType f, std::optional<Wrapped<std::int64_t>> w,
                                                       std::optional<Wrapped<std::int64_t>> h,
                                                       std::optional<Wrapped<Units>> u) const {
  return copyWith({}, {}, f, {}, {}, h, w, u);
}

DraftDocument DraftDocument::updateLogicalPixelsSize() const {
  DraftDocument d = *this;
  d.logicalPixelsSize = computedLogicalPixelsSize();
  return d;
}

DraftDocument DraftDocument::addOrUpdateDMDataSource(const DMDataSource& dataSource) const {
  DraftDocument d = *this;
  d.dmDataSources.put(dataSource.id, dataSource);
  return d;
}

DraftDocument DraftDocument::removeDMDataSource(Tsid dataSourceId) const {
  DraftDocument d = *this;
  d.dmDataSources.erase(dataSourceId);
  return d;
}

DraftDocument DraftDocument::removeDMDataViews(const std::vector<Tsid>& ids) const {
  DraftDocument d = *this;
  for (auto i : ids) d.dmDataViews.erase(i);
  return d;
}

bool DraftDocument::hasInvalidDataSources() const {
  return !type || document_manager::hasInvalidDataSources(*type, dmDataSources);
}

bool DraftDocument::hasInvalidDataViews() const {
  if (!type) return true;
  if (*type == DocumentType::free) return false;
  if (dmDataSources.empty() || dmDataViews.empty()) return true;
  return dmDataViews.values().front().dmDataSourceId != dmDataSources.values().front().id;
}

bool DraftDocument::hasEmptyValues() const {
  if (baseHasEmptyValues() || hasInvalidDataSources() || !type) return true;
  if (*type == DocumentType::form) return false;
  return !(width && *width != 0 && height && *height != 0 && units);
}

FreeDocument DraftDocument::toFreeDocument() const {
  if (!rootContainerId) throw std::logic_error("A free document needs a root container");
  FreeDocument f;
  static_cast<DocumentFields&>(f) = *this;
  f.rootContainerId = *rootContainerId;
  f.dmDataSources = dmDataSources;
  f.dmDataViews = dmDataViews;
  f.pagesPortrait = pagesPortrait.empty() ? std::vector<bool>{format ? formatDefaultPortrait(*format) : true}
                                          : pagesPortrait;
  f.pagesStructure = pagesStructure.empty() ? std::vector<StructureValue>{StructureValue::fixed} : pagesStructure;
  f.artifactType = FreeDocumentArtifactType::template_;
  f.locked = true;
  return f;
}

FormDocument DraftDocument::toFormDocument() const {
  if (dmDataSources.empty()) throw std::logic_error("A form document needs a data source");
  FormDocument f;
  static_cast<DocumentFields&>(f) = *this;
  f.dmDataSource = dmDataSources.values().front();
  f.artifactType = FormDocumentArtifactType::template_;
  return f;
}

namespace {

template <class V>
Json tsidMapJson(const OrderedMap<V>& map) {
  Json out = Json::object();
  for (std::size_t i = 0; i < map.size(); ++i) out[map.keys()[i].toString()] = map.values()[i].toJson();
  return out;
}

template <class V>
OrderedMap<V> decodeTsidMap(const JsonFields& f, std::string_view key) {
  OrderedMap<V> out;
  const Json* value = f.optional(key);
  if (!value || !value->is_object()) return out;
  for (auto it = value->begin(); it != value->end(); ++it) {
    Tsid id = f.canonicalIdOf(Json(it.key()), key);
    out.put(id, V::fromJson(it.value()));
  }
  return out;
}

template <class E>
std::optional<E> optionalStoredEnum(const JsonFields& f, std::string_view key) {
  const Json* v = f.optional(key);
  if (!v || !v->is_string()) return std::nullopt;
  auto e = storedEnumByName<E>(v->get<std::string>());
  if (!e) f.fail(key, "is not a known name: \"" + v->get<std::string>() + "\"");
  return e;
}

}  // namespace

Json DraftDocument::toJson() const {
  Json j = Json::object();
  j["id"] = id.toString();
  if (ownerId) j["ownerId"] = ownerId->toString();
  if (name) j["name"] = *name;
  if (format) j["format"] = storedEnumName(*format);
  if (creationDate) j["creationDate"] = toIso8601(*creationDate);
  j["logicalPixelsSize"] = Json::array({logicalPixelsSize.width, logicalPixelsSize.height});
  if (height) j["height"] = *height;
  if (width) j["width"] = *width;
  if (units) j["units"] = storedEnumName(*units);
  if (type) j["type"] = std::string(core::enumMemberName(*type));
  j["dmDataSources"] = tsidMapJson(dmDataSources);
  j["dmDataViews"] = tsidMapJson(dmDataViews);
  if (rootContainerId) j["rootContainerId"] = rootContainerId->toString();
  Json portrait = Json::array();
  for (bool p : pagesPortrait) portrait.push_back(p);
  j["pagesPortrait"] = std::move(portrait);
  Json structure = Json::array();
  for (auto s : pagesStructure) structure.push_back(std::string(core::enumMemberName(s)));
  j["pagesStructure"] = std::move(structure);
  return j;
}

DraftDocument DraftDocument::fromJson(const Json& json) {
  checkNesting(json, "DraftDocument");
  JsonFields f(json, "DraftDocument");
  DraftDocument d;
  if (const Json* size = f.optional("logicalPixelsSize");
      size && size->is_array() && size->size() == 2 && (*size)[0].is_number() && (*size)[1].is_number()) {
    d.logicalPixelsSize = Size{(*size)[0].get<double>(), (*size)[1].get<double>()};
  }
  d.id = f.canonicalId("id");
  if (const Json* v = f.optional("ownerId"); v && v->is_string()) d.ownerId = f.canonicalIdOf(*v, "ownerId");
  d.name = f.optionalText("name");
  d.format = optionalStoredEnum<FormatType>(f, "format");
  if (const Json* v = f.optional("creationDate"); v && v->is_string()) {
    d.creationDate = parseIso8601(v->get<std::string>());
    if (!d.creationDate) f.fail("creationDate", "is not an ISO-8601 date-time");
  }
  d.height = f.optionalStrictInteger("height");
  d.width = f.optionalStrictInteger("width");
  d.units = optionalStoredEnum<Units>(f, "units");
  if (const Json* v = f.optional("type"); v && v->is_string()) {
    d.type = core::enumMemberByName<DocumentType>(v->get<std::string>());
    if (!d.type) f.fail("type", "is not a document type: \"" + v->get<std::string>() + "\"");
  }
  d.dmDataSources = decodeTsidMap<DMDataSource>(f, "dmDataSources");
  d.dmDataViews = decodeTsidMap<DMDataView>(f, "dmDataViews");
  if (const Json* v = f.optional("rootContainerId"); v && v->is_string()) {
    d.rootContainerId = f.canonicalIdOf(*v, "rootContainerId");
  }
  if (const Json* v = f.optional("pagesPortrait")) {
    if (!v->is_array()) f.fail("pagesPortrait", "must be a list of booleans");
    for (const auto& p : *v) {
      if (!p.is_boolean()) f.fail("pagesPortrait", "must be a list of booleans");
      d.pagesPortrait.push_back(p.get<bool>());
    }
  }
  if (const Json* v = f.optional("pagesStructure")) {
    if (!v->is_array()) f.fail("pagesStructure", "must be a list of structure names");
    for (const auto& p : *v) {
      auto s = p.is_string() ? core::enumMemberByName<StructureValue>(p.get<std::string>()) : std::nullopt;
      if (!s) f.fail("pagesStructure", "must be a list of structure names");
      d.pagesStructure.push_back(*s);
    }
  }
  return d;
}

// ---- free document --------------------------------------------------------------------------------------------

FreeDocument FreeDocument::copyWith(std::optional<Wrapped<std::string>> newName,
                                    std::optional<std::vector<bool>> newPortrait,
                                    std::optional<std::vector<StructureValue>> newStructure,
                                    std::optional<OrderedMap<DMDataSource>> newSources,
                                    std::optional<OrderedMap<DMDataView>> newViews,
                                    std::optional<bool> newLocked) const {
  FreeDocument d = *this;
  d.name = core::applyWrapped(newName, name);
  if (newPortrait) d.pagesPortrait = std::move(*newPortrait);
  if (newStructure) d.pagesStructure = std::move(*newStructure);
  if (newSources) d.dmDataSources = std::move(*newSources);
  if (newViews) d.dmDataViews = std::move(*newViews);
  if (newLocked) d.locked = *newLocked;
  d.originTemplateId.reset();
  return d;
}

FreeDocument FreeDocument::updateName(std::optional<std::string> n) const {
  return copyWith(Wrapped<std::string>(std::move(n)));
}

FreeDocument FreeDocument::updateLogicalPixelsSize() const {
  FreeDocument d = *this;
  d.logicalPixelsSize = computedLogicalPixelsSize();
  return d;
}

FreeDocument FreeDocument::duplicate(std::int64_t copyNumber, Tsid newId, Tsid newRoot,
                                     const std::optional<core::Locale>& configured) const {
  FreeDocument d = *this;
  std::string copyName = name.value_or("") + documentManagerTextsFor(configured)->copy;
  if (copyNumber != 0 && copyNumber != 1) {
    copyName += ' ';
    copyName += std::to_string(copyNumber);
  }
  copyName += ")";
  d.name = std::move(copyName);
  d.id = newId;
  d.rootContainerId = newRoot;
  d.artifactType = FreeDocumentArtifactType::template_;
  d.creationDate = core::currentDateTime();
  d.dmDataSources = {};
  d.dmDataViews = {};
  d.originTemplateId.reset();
  return d;
}

FreeDocument FreeDocument::instantiate(Tsid newId, core::DateTime creation, Tsid newRoot,
                                       std::int64_t instanceNumber) const {
  FreeDocument d = *this;
  d.name = name.value_or("") + " - " + std::to_string(instanceNumber);
  d.id = newId;
  d.creationDate = creation;
  d.rootContainerId = newRoot;
  d.artifactType = FreeDocumentArtifactType::instance;
  d.originTemplateId = id;
  d.dmDataSources = {};
  d.dmDataViews = {};
  return d;
}

FreeDocument FreeDocument::ensurePageExists(std::size_t pageIndex) const {
  if (pageIndex < pagesPortrait.size()) return *this;
  if (!format) throw std::logic_error("A free document without a format has no page orientation");
  auto portrait = pagesPortrait;
  auto structure = pagesStructure;
  while (portrait.size() <= pageIndex) {
    portrait.push_back(formatDefaultPortrait(*format));
    structure.push_back(StructureValue::fixed);
  }
  return copyWith({}, std::move(portrait), std::move(structure));
}

FreeDocument FreeDocument::changePageStructure(StructureValue structure, std::optional<std::size_t> pageIndex) const {
  if (!pageIndex) return copyWith({}, {}, std::vector<StructureValue>(pagesPortrait.size(), structure));
  if (pagesStructure.at(*pageIndex) == structure) return *this;
  auto list = pagesStructure;
  list[*pageIndex] = structure;
  return copyWith({}, {}, std::move(list));
}

FreeDocument FreeDocument::changePageOrientation(bool portrait, std::optional<std::size_t> pageIndex) const {
  if (!pageIndex) return copyWith({}, std::vector<bool>(pagesPortrait.size(), portrait));
  if (pagesPortrait.at(*pageIndex) == portrait) return *this;
  auto list = pagesPortrait;
  list[*pageIndex] = portrait;
  return copyWith({}, std::move(list));
}

FreeDocument FreeDocument::addOrUpdateDMDataSource(const DMDataSource& dataSource) const {
  auto map = dmDataSources;
  map.put(dataSource.id, dataSource);
  return copyWith({}, {}, {}, std::move(map));
}

FreeDocument FreeDocument::removeDMDataSource(Tsid dataSourceId) const {
  auto map = dmDataSources;
  map.erase(dataSourceId);
  return copyWith({}, {}, {}, std::move(map));
}

FreeDocument FreeDocument::addOrUpdateDMDataView(const DMDataView& dataView) const {
  auto map = dmDataViews;
  map.put(dataView.id, dataView);
  return copyWith({}, {}, {}, {}, std::move(map));
}

FreeDocument FreeDocument::removeDMDataViews(const std::vector<Tsid>& ids) const {
  auto map = dmDataViews;
  for (auto i : ids) map.erase(i);
  return copyWith({}, {}, {}, {}, std::move(map));
}

FormDocument FormDocument::updateName(std::optional<std::string> n) const {
  FormDocument d = *this;
  d.name = std::move(n);
  return d;
}

FormDocument FormDocument::updateLogicalPixelsSize() const {
  FormDocument d = *this;
  d.logicalPixelsSize = computedLogicalPixelsSize();
  return d;
}

// ---- ISO-8601 -------------------------------------------------------------------------------------------------

std::string toIso8601(core::DateTime dateTime) {
  using namespace std::chrono;
  auto micros = dateTime.time_since_epoch().count();
  std::int64_t seconds = micros / 1'000'000;
  std::int64_t fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction / 1000));
  std::string out = buf;
  if (fraction % 1000 != 0) {
    char us[8];
    std::snprintf(us, sizeof us, "%03d", static_cast<int>(fraction % 1000));
    out += us;
  }
  return out;
}

std::optional<int> fixedDigits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::optional<core::DateTime> parseIso8601(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t n) { return fixedDigits(text, at, n); };
  auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  std::int64_t micros = 0;
  std::size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    auto h = digits(at + 1, 2), m = digits(at + 4, 2);
    if (!h || !m || text[at + 3] != ':') return std::nullopt;
    hour = *h;
    minute = *m;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      auto s = digits(at + 1, 2);
      if (!s) return std::nullopt;
      second = *s;
      at += 3;
      if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        std::size_t n = 0;
        std::int64_t scale = 100000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          if (n < 6) micros += (text[at] - '0') * scale;
          scale /= 10;
          ++n;
          ++at;
        }
        if (n == 0) return std::nullopt;
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = *year - 1900;
  fields.tm_mon = *month - 1;
  fields.tm_mday = *day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  std::int64_t epochSeconds;
  if (at == text.size()) {
    fields.tm_isdst = -1;
    epochSeconds = static_cast<std::int64_t>(std::mktime(&fields));
  } else {
    int offsetMinutes = 0;
    if (text[at] == 'Z' && at + 1 == text.size()) {
      offsetMinutes = 0;
    } else if ((text[at] == '+' || text[at] == '-') && (text.size() == at + 6 || text.size() == at + 5)) {
      auto h = digits(at + 1, 2);
      auto m = text.size() == at + 6 ? digits(at + 4, 2) : digits(at + 3, 2);
      if (!h || !m) return std::nullopt;
      offsetMinutes = (*h * 60 + *m) * (text[at] == '-' ? -1 : 1);
    } else {
      return std::nullopt;
    }
    epochSeconds = static_cast<std::int64_t>(timegm(&fields)) - offsetMinutes * 60;
  }
  // A day beyond its month (31/02) comes back normalised: refuse it.
  std::time_t check = static_cast<std::time_t>(epochSeconds);
  std::tm back{};
  if (at == text.size()) {
    localtime_r(&check, &back);
    if (back.tm_mday != *day || back.tm_mon != *month - 1) return std::nullopt;
  }
  return core::DateTime(std::chrono::microseconds(epochSeconds * 1'000'000 + micros));
}

}  // namespace veltra::document_manager
