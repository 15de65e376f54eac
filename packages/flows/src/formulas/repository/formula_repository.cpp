#include "veltra/flows/formulas/formula_service.h"

#include <algorithm>

#include "repository/formula_texts.h"

namespace veltra::flows {

using persistence::DatabaseHandle;
using persistence::Formula;
using persistence::FormulaDao;
using persistence::FormulaReference;

// Every action is a named std::function before it is awaited: a temporary inside co_await is destroyed twice by
// the compiler in use.
template <class R>
using DaoAction = std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>;

namespace {
std::shared_ptr<FormulaDao> dao(const std::shared_ptr<DatabaseHandle>& db) { return db->accessObject<FormulaDao>(); }
}  // namespace

FormulaRepository::FormulaRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, IdSource ids,
                                     platform::locator::Locator* mainLocator)
    : BaseRepository(std::move(executor), {}, mainLocator), ids_(std::move(ids)) {}

Future<std::optional<Formula>> FormulaRepository::getFormulaById(Tsid id) {
  return select<std::optional<Formula>>([id](auto db) { return dao(db)->getFormulaById(id); });
}

Future<std::vector<Tsid>> FormulaRepository::getFormulasIdsByName(std::string name) {
  DaoAction<std::vector<Tsid>> read = [name](auto db) { return dao(db)->getFormulaIdsByName(name); };
  auto ids = co_await select<std::vector<Tsid>>(std::move(read));
  if (ids.empty()) throw FormulaStateError("Formula not found: " + name);
  co_return ids;
}

Future<Formula> FormulaRepository::createFormula(std::string formula, std::string name, Tsid ownerId) {
  const Tsid id = co_await ids_();
  std::vector<ArtifactCoordinateDto> coordinates{ArtifactCoordinateDto(id, kFlowsModule, kFormulaArtifactType, "/")};
  DaoAction<Formula> row = [=](auto db) { return dao(db)->insertFormula(formula, id, name, ownerId); };
  DaoAction<void> nothing;
  // The coordinate's identifier is not derived from identity values.
  co_return co_await insertWithArtifact<ArtifactCoordinateDto, Formula>(std::move(coordinates), std::move(row),
                                                                        std::move(nothing), false);
}

Future<Formula> FormulaRepository::updateFormula(Tsid id, std::optional<std::string> formula,
                                                 std::optional<std::string> name) {
  DaoAction<Formula> write = [=](auto db) { return dao(db)->updateFormula(id, formula, name); };
  auto updating = update<Formula>(std::move(write));
  std::optional<Formula> row;
  try {
    row = co_await updating;
  } catch (const std::runtime_error&) {
  }
  if (!row) throw FormulaStateError("Failed to update formula: " + id.toDecimal());
  co_return std::move(*row);
}

Future<std::vector<Formula>> FormulaRepository::getAllActiveFormulas() {
  return select<std::vector<Formula>>([](auto db) { return dao(db)->getAllActiveFormulas(); });
}

namespace {

// Each fragment is one bound parameter; more than this are looked for in a second pass over every text, far
// below the file's bound on the parameters of one statement.
constexpr std::size_t kFragmentsInOneStatement = 200;

// The three columns a search through the texts reads; the owner, date and status of each row stay in the file.
class FormulaTextsAccess final : public FormulaDao {
 public:
  using FormulaDao::FormulaDao;
  Future<std::vector<FormulaText>> activeTexts() const { return texts("", {}); }
  // instr() compares plain text: no fragment is a pattern, whatever characters it holds.
  Future<std::vector<FormulaText>> activeTextsHolding(const std::vector<std::string>& fragments) const {
    std::string any;
    platform::sql::Args args;
    for (const auto& fragment : fragments) {
      any += any.empty() ? " AND (" : " OR ";
      any += "instr(formula, ?) > 0";
      args.emplace_back(fragment);
    }
    return texts(any + ")", std::move(args));
  }

 private:
  Future<std::vector<FormulaText>> texts(const std::string& holding, platform::sql::Args args) const {
    return list(query<FormulaText>("SELECT id, name, formula FROM " + formulas()->fromClause() +
                                       " WHERE status = 'ACTIVE'" + holding,
                                   std::move(args), {formulas()->actualTableName()}, [](persistence::SqlRowRef r) {
                                     return FormulaText{r.readString("formula"), Tsid(r.readInt("id")),
                                                        r.readString("name")};
                                   }));
  }
};

}  // namespace

Future<std::vector<FormulaText>> readActiveFormulaTexts(FormulaRepository& repository) {
  return repository.select<std::vector<FormulaText>>(
      [](auto db) { return db->template accessObject<FormulaTextsAccess>()->activeTexts(); });
}

Future<std::vector<FormulaText>> readActiveFormulaTextsHolding(FormulaRepository& repository,
                                                               std::vector<std::string> fragments) {
  if (fragments.empty()) return Future<std::vector<FormulaText>>::value({});
  if (fragments.size() <= kFragmentsInOneStatement) {
    return repository.select<std::vector<FormulaText>>([fragments = std::move(fragments)](auto db) {
      return db->template accessObject<FormulaTextsAccess>()->activeTextsHolding(fragments);
    });
  }
  return readActiveFormulaTexts(repository).then([fragments = std::move(fragments)](std::vector<FormulaText> all) {
    std::vector<FormulaText> out;
    for (auto& text : all)
      if (std::any_of(fragments.begin(), fragments.end(),
                      [&](const std::string& f) { return text.formula.find(f) != std::string::npos; }))
        out.push_back(std::move(text));
    return out;
  });
}

Stream<std::optional<Formula>> FormulaRepository::watchFormulaById(Tsid id) {
  return watchSelect<std::optional<Formula>>([id](auto db) { return dao(db)->watchFormulaById(id); });
}

Future<std::vector<FormulaReference>> FormulaRepository::getFormulaReferencesByFormulaId(Tsid formulaId) {
  return select<std::vector<FormulaReference>>(
      [formulaId](auto db) { return dao(db)->getFormulaReferencesByFormulaId(formulaId); });
}

Future<FormulaReference> FormulaRepository::createFormulaReference(Tsid artifactReferenceId, Tsid formulaId) {
  const Tsid id = co_await ids_();
  DaoAction<FormulaReference> write = [=](auto db) {
    return dao(db)->insertFormulaReference(artifactReferenceId, formulaId, id);
  };
  co_return co_await insert<FormulaReference>(std::move(write));
}

Future<void> FormulaRepository::deleteFormulaReferenceById(Tsid id) {
  DaoAction<std::optional<FormulaReference>> write = [id](auto db) { return dao(db)->deleteFormulaReferenceById(id); };
  co_await remove<std::optional<FormulaReference>>(std::move(write));
}

Future<std::vector<persistence::ArtifactMetadataProperties>> FormulaRepository::getFormulasMetadataByIds(
    std::vector<Tsid> ids) {
  using Properties = std::vector<persistence::ArtifactMetadataProperties>;
  if (ids.empty()) co_return Properties{};
  if (ids.size() == 1) {
    DaoAction<std::optional<persistence::ArtifactMetadataProperties>> read = [id = ids.front()](auto db) {
      return dao(db)->getFormulaMetadataById(id);
    };
    auto one = co_await select<std::optional<persistence::ArtifactMetadataProperties>>(std::move(read));
    if (!one) co_return Properties{};
    Properties out;
    out.push_back(std::move(*one));
    co_return out;
  }
  DaoAction<Properties> read = [ids](auto db) { return dao(db)->getFormulasMetadataByIds(ids); };
  co_return co_await select<Properties>(std::move(read));
}

Future<void> FormulaRepository::deleteFormula(Tsid id) {
  DaoAction<Formula> write = [id](auto db) { return dao(db)->deleteFormula(id); };
  co_await remove<Formula>(std::move(write), id);
}

}  // namespace veltra::flows
