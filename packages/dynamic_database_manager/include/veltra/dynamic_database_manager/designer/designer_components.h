#pragma once
// Two pieces of the designer that the documents module shows: the empty state of a data source while the
// user-defined database has no table (it leads into the designer to make one), and a field's name with its
// multiple-values suffix, which gives way when space is short.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

namespace veltra::platform::router {
class Router;
}

namespace veltra::dynamic_database_manager {

// What the suffix shows for the width given to the line: the label and the count when both fit beside the name's
// reserved width (its own width, or 28 for an icon), else the count alone.
struct MultiValueSuffixFit {
  double reserved = 0;
  bool showsLabel = true;
};
MultiValueSuffixFit multiValueSuffixFit(double width, double textWidth, bool hasIcon, double suffixWidth);

class MultiValueOverflowText : public Gtk::Box {
 public:
  // `icon`, when given, is shown instead of the text.
  MultiValueOverflowText(std::string text, Gtk::Widget* icon, std::string label, std::string count);
  ~MultiValueOverflowText() override { *alive_ = false; }
  bool showsLabel() const { return showsLabel_; }
  Gtk::Label& suffix() { return suffix_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void showSuffix(bool withLabel);

  std::string text_, label_, count_;
  bool hasIcon_;
  bool showsLabel_ = true;
  Gtk::Label main_;
  Gtk::Label suffix_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The data-source panel's empty state: "Go to Database" opens the designer on a new table; once that page is
// closed, `onReturn` runs (once).
class DataSourceEmptyState : public Gtk::Box {
 public:
  DataSourceEmptyState(std::shared_ptr<platform::router::Router> router, std::function<void()> onReturn,
                       const std::string& localeName);
  ~DataSourceEmptyState() override;
  Gtk::Button& goTo() { return goTo_; }

 private:
  std::shared_ptr<platform::router::Router> router_;
  std::function<void()> onReturn_;
  Gtk::Button goTo_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::dynamic_database_manager
