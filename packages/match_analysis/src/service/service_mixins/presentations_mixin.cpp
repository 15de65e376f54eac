#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

std::vector<PresentationVideoCutDto> presentationCutDtos(const std::vector<p::PresentationVideoCut>& rows) {
  std::vector<PresentationVideoCutDto> out;
  for (const auto& r : rows) out.push_back(PresentationVideoCutDto::fromPersistence(r));
  return out;
}

Future<std::vector<PresentationVideoCutDto>> addCutsSteps(Service s, Tsid presentation,
                                                          std::vector<std::pair<Tsid, std::int64_t>> cuts) {
  // One after the other: nested writes of one transaction must not interleave their savepoints.
  std::vector<p::PresentationVideoCut> rows;
  for (const auto& [cut, order] : cuts) rows.push_back(co_await s->repository().insertVideoCutToPresentation(presentation, order, cut));
  co_return presentationCutDtos(rows);
}

}  // namespace

// The presentation and its resume position are the project's, shared by all who see it: one who may only view the
// project plays it without storing either.
Future<PresentationDto> MatchAnalysisServicePrivate::addPresentation(Tsid projectId) {
  auto repository = deps_.repository;
  return requireProjectsEdit({projectId}).then([repository, projectId] {
    return repository->insertPresentation(projectId).then(
        [](p::Presentation r) { return PresentationDto::fromPersistence(r); });
  });
}

Future<std::optional<PresentationDto>> MatchAnalysisServicePrivate::getPresentationByProjectId(Tsid projectId) {
  return deps_.repository->getPresentationByProjectId(projectId).then([](std::optional<p::Presentation> r) {
    return r ? std::optional<PresentationDto>(PresentationDto::fromPersistence(*r)) : std::nullopt;
  });
}

Future<std::vector<PresentationVideoCutDto>> MatchAnalysisServicePrivate::getPresentationVideoCutsByPresentationId(
    Tsid presentationId) {
  return deps_.repository->getPresentationVideoCutsByPresentationId(presentationId).then(presentationCutDtos);
}

Future<std::vector<PresentationVideoCutDto>> MatchAnalysisServicePrivate::getPresentationVideoCutsByProjectId(
    Tsid projectId) {
  return deps_.repository->getPresentationVideoCutsByProjectId(projectId).then(presentationCutDtos);
}

Future<std::optional<p::PresentationVideoCut>> MatchAnalysisServicePrivate::presentationVideoCutByVideoCutId(Tsid cutId) {
  return deps_.repository->getPresentationVideoCutByVideoCutId(cutId);
}

Future<std::vector<PresentationVideoCutDto>> MatchAnalysisServicePrivate::addVideoCutsToPresentation(
    Tsid presentationId, std::vector<std::pair<Tsid, std::int64_t>> cuts) {
  if (cuts.empty()) return Future<std::vector<PresentationVideoCutDto>>::value({});
  auto s = shared_from_this();
  std::vector<Tsid> cutIds;
  for (const auto& [cut, order] : cuts) cutIds.push_back(cut);
  return requireCutsEdit(std::move(cutIds)).then([s, presentationId, cuts] {
    return s->repository().inTransaction<std::vector<PresentationVideoCutDto>>(
        [s, presentationId, cuts] { return addCutsSteps(s, presentationId, cuts); });
  });
}

Future<std::optional<PresentationDto>> MatchAnalysisServicePrivate::updatePresentationPosition(
    std::optional<Duration> position, Tsid presentationId) {
  auto repository = deps_.repository;
  return requirePresentationsEdit({presentationId}).then([repository, presentationId, position] {
    return repository->updatePresentationPosition(presentationId, position).then([](std::optional<p::Presentation> r) {
      return r ? std::optional<PresentationDto>(PresentationDto::fromPersistence(*r)) : std::nullopt;
    });
  });
}

Future<std::vector<PresentationVideoCutDto>> MatchAnalysisServicePrivate::updatePresentationVideoCutOrders(
    std::vector<std::pair<Tsid, std::int64_t>> orders) {
  std::vector<Tsid> entries;
  for (const auto& [entry, order] : orders) entries.push_back(entry);
  auto repository = deps_.repository;
  return requirePresentationsEdit({}, std::move(entries)).then([repository, orders] {
    return repository->updatePresentationVideoCutOrders(orders).then(presentationCutDtos);
  });
}

Future<std::optional<PresentationVideoCutDto>> MatchAnalysisServicePrivate::deletePresentationVideoCutById(Tsid id) {
  auto repository = deps_.repository;
  return requirePresentationsEdit({}, {id}).then([repository, id] {
    return repository->deletePresentationVideoCutById(id).then([](std::optional<p::PresentationVideoCut> r) {
      return r ? std::optional<PresentationVideoCutDto>(PresentationVideoCutDto::fromPersistence(*r)) : std::nullopt;
    });
  });
}

}  // namespace veltra::match_analysis
