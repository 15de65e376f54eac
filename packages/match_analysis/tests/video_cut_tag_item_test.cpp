// The decisions of one row of the tag table: what a new-tag row submits, which edits are sent, the allow-cuts
// switch, the inverse tags offered and the delete question.

#include <gtest/gtest.h>

#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_item.h"

namespace veltra::match_analysis {
namespace {

using std::chrono::seconds;

VideoCutTagDto tag(std::int64_t id, std::int64_t catalogueId, const std::string& name, seconds pre = seconds(0),
                   seconds post = seconds(0)) {
  VideoCutTagDto t;
  t.id = Tsid(id);
  t.tag.id = Tsid(catalogueId);
  t.tag.displayName = name;
  t.preTime = pre;
  t.postTime = post;
  return t;
}

TEST(VideoCutTagItem, ANewTagRowSubmitsOnlyWithANameAndBothTimes) {
  auto inverse = tag(9, 90, "Defence");
  struct Case {
    const char *name, *pre, *post;
    bool submits;
  };
  const Case cases[] = {
      {"Attack", "5", "10", true}, {"", "5", "10", false}, {"Attack", "", "10", false},
      {"Attack", "5", "", false},  {"  ", "0", "0", true},  // blanks are the container's to refuse
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\" " + c.pre + " " + c.post);
    auto result = newTagResult(c.name, c.pre, c.post, inverse);
    ASSERT_EQ(result.has_value(), c.submits);
    if (!result) continue;
    EXPECT_EQ(result->tagName, c.name) << "the name as typed";
    EXPECT_EQ(result->preTime, seconds(std::stoi(c.pre)));
    EXPECT_EQ(result->postTime, seconds(std::stoi(c.post)));
    ASSERT_TRUE(result->inverseTag);
    EXPECT_EQ(result->inverseTag->id, inverse.id);
  }
}

TEST(VideoCutTagItem, AnEditIsSentOnlyWhenItChangesSomethingAndCarriesTheInverseOnlyWhenThatChanged) {
  auto stored = tag(1, 10, "Attack", seconds(75), seconds(10));
  stored.inverseTag = std::make_shared<const VideoCutTagDto>(tag(2, 20, "Defence"));
  auto other = tag(3, 30, "Transition");
  auto form = VideoCutTagEditForm::of(stored);
  EXPECT_EQ(form.preTime, "75") << "whole seconds in the field";
  EXPECT_EQ(form.postTime, "10");
  ASSERT_TRUE(form.inverseTag);

  struct Case {
    const char* what;
    std::function<void(VideoCutTagEditForm&)> change;
    bool sent;
    std::optional<std::int64_t> pre, post;
    std::optional<std::optional<std::int64_t>> inverse;  // absent: not sent; inner none: removed
  };
  const Case cases[] = {
      {"nothing changed", [](VideoCutTagEditForm&) {}, false, {}, {}, {}},
      {"the post-time", [](VideoCutTagEditForm& f) { f.postTime = "20"; }, true, 75, 20, {}},
      {"the inverse cleared", [](VideoCutTagEditForm& f) { f.inverseTag.reset(); }, true, 75, 10,
       std::optional<std::int64_t>()},
      {"another inverse", [&](VideoCutTagEditForm& f) { f.inverseTag = other; }, true, 75, 10,
       std::optional<std::int64_t>(3)},
      {"a time emptied", [](VideoCutTagEditForm& f) { f.preTime = ""; }, false, {}, {}, {}},
      {"changed and back", [](VideoCutTagEditForm& f) { f.postTime = "10"; }, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto edited = VideoCutTagEditForm::of(stored);
    c.change(edited);
    auto edit = edited.editOf(stored, Tsid(77));
    ASSERT_EQ(edit.has_value(), c.sent);
    if (!edit) continue;
    EXPECT_EQ(edit->videoCutTagId, stored.id);
    EXPECT_EQ(edit->videoCutTagHierarchyId, Tsid(77));
    EXPECT_EQ(edit->preTime, std::optional<Duration>(seconds(*c.pre)));
    EXPECT_EQ(edit->postTime, std::optional<Duration>(seconds(*c.post)));
    EXPECT_FALSE(edit->allowCuts) << "the flag is never part of an edit";
    ASSERT_EQ(edit->inverseTag.has_value(), c.inverse.has_value());
    if (!c.inverse) continue;
    auto yielded = (*edit->inverseTag)();
    ASSERT_EQ(yielded.has_value(), c.inverse->has_value());
    if (yielded) {
      EXPECT_EQ(yielded->id, Tsid(**c.inverse));
    }
  }
}

TEST(VideoCutTagItem, AllowCutsInverseChoicesAndTheDeleteQuestion) {
  auto parent = tag(1, 10, "Attack");
  parent.allowCuts = true;
  auto sw = allowCutsSwitch(parent, Tsid(5));
  EXPECT_EQ(sw.allowCuts, std::optional<bool>(false));
  EXPECT_FALSE(sw.preTime || sw.postTime || sw.inverseTag) << "only the flag";
  EXPECT_FALSE(allowCutsEditable(0));
  EXPECT_TRUE(allowCutsEditable(2));

  EXPECT_FALSE(inverseSelectable(parent, tag(4, 10, "Attack"))) << "the same catalogue tag in another tree";
  EXPECT_TRUE(inverseSelectable(parent, tag(5, 11, "Defence")));

  EXPECT_EQ(deleteTagQuestion(std::nullopt, false),
            "By deleting this tag, all associated cuts will be left without a tag. Are you sure you want to delete the "
            "tag?");
  EXPECT_EQ(deleteTagQuestion(parent, false),
            "By deleting this tag, all cuts associated with it will be automatically assigned to tag \"Attack\". Are "
            "you sure you want to delete the tag?");
  EXPECT_EQ(deleteTagQuestion(parent, true),
            "Ao eliminar esta etiqueta, todos os cortes associados a ela serão serão automaticamente atribuídos à "
            "etiqueta \"Attack\". Tem a certeza que pretende eliminar a etiqueta?");
}

}  // namespace
}  // namespace veltra::match_analysis
