#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_item.h"

#include <charconv>

namespace veltra::match_analysis {

namespace {

// Whole seconds from a field's digits; none for an empty or unreadable text.
std::optional<Duration> secondsOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(value));
}

}  // namespace

std::string secondsFieldText(Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::optional<VideoCutTagFormResult> newTagResult(const std::string& name, const std::string& preTime,
                                                  const std::string& postTime,
                                                  const std::optional<VideoCutTagDto>& inverseTag) {
  auto pre = secondsOf(preTime), post = secondsOf(postTime);
  if (name.empty() || !pre || !post) return std::nullopt;
  return VideoCutTagFormResult{inverseTag, *post, *pre, name};
}

VideoCutTagEditForm VideoCutTagEditForm::of(const VideoCutTagDto& tag) {
  VideoCutTagEditForm form;
  form.preTime = secondsFieldText(tag.preTime);
  form.postTime = secondsFieldText(tag.postTime);
  if (tag.inverseTag) form.inverseTag = *tag.inverseTag;
  return form;
}

std::optional<VideoCutTagFormResult> VideoCutTagEditForm::valid() const {
  auto pre = secondsOf(preTime), post = secondsOf(postTime);
  if (!pre || !post) return std::nullopt;
  return VideoCutTagFormResult{inverseTag, *post, *pre, ""};
}

bool sameInverse(const std::optional<VideoCutTagDto>& a, const std::shared_ptr<const VideoCutTagDto>& b) {
  if (!a || !b) return !a && !b;
  return a->id == b->id;
}

bool VideoCutTagEditForm::dirty(const VideoCutTagDto& tag) const {
  return preTime != secondsFieldText(tag.preTime) || postTime != secondsFieldText(tag.postTime) ||
         !sameInverse(inverseTag, tag.inverseTag);
}

std::optional<EditVideoCutTag> VideoCutTagEditForm::editOf(const VideoCutTagDto& tag, Tsid videoCutTagHierarchyId) const {
  auto result = valid();
  if (!result || !dirty(tag)) return std::nullopt;
  EditVideoCutTag edit;
  edit.videoCutTagId = tag.id;
  edit.videoCutTagHierarchyId = videoCutTagHierarchyId;
  edit.preTime = result->preTime;
  edit.postTime = result->postTime;
  if (!sameInverse(inverseTag, tag.inverseTag)) {
    auto chosen = inverseTag;
    edit.inverseTag = [chosen] { return chosen; };
  }
  return edit;
}

EditVideoCutTag allowCutsSwitch(const VideoCutTagDto& tag, Tsid videoCutTagHierarchyId) {
  EditVideoCutTag edit;
  edit.videoCutTagId = tag.id;
  edit.videoCutTagHierarchyId = videoCutTagHierarchyId;
  edit.allowCuts = !tag.allowCuts;
  return edit;
}

bool allowCutsEditable(std::size_t childCount) { return childCount > 0; }

bool inverseSelectable(const VideoCutTagDto& edited, const VideoCutTagDto& candidate) {
  return candidate.tag.id != edited.tag.id;
}

std::string deleteTagQuestion(const std::optional<VideoCutTagDto>& parent, bool portuguese) {
  if (!parent) {
    return portuguese ? "Ao eliminar esta etiqueta, todos os cortes associados ficarão sem etiqueta. Tem a certeza que "
                        "pretende eliminar a etiqueta?"
                      : "By deleting this tag, all associated cuts will be left without a tag. Are you sure you want "
                        "to delete the tag?";
  }
  const std::string name = "\"" + parent->tag.displayName + "\"";
  return portuguese ? "Ao eliminar esta etiqueta, todos os cortes associados a ela serão serão automaticamente "
                      "atribuídos à etiqueta " + name + ". Tem a certeza que pretende eliminar a etiqueta?"
                    : "By deleting this tag, all cuts associated with it will be automatically assigned to tag " + name +
                          ". Are you sure you want to delete the tag?";
}

}  // namespace veltra::match_analysis
