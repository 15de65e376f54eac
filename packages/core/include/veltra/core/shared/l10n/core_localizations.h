#pragma once
// The texts of the shared view components, in English and Portuguese.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::core {

// One language's texts; the field names are the text keys (`or` is spelled or_).
struct CoreTexts {
  std::string search;
  std::string name;
  std::string table;
  std::string importMostRecent;
  std::string importOldest;
  std::string modules;
  std::string others;
  std::string space;
  std::string or_;
  std::string keyboardShortcuts;
  std::string close;
  std::string cancel;
  std::string apply;
  std::string selectColor;
  std::string selectShade;
  std::string selectColorAndShades;
  std::string primary;
  std::string accent;
  std::string wheel;
  std::string recentColors;
  std::string connectionStatus;
  std::string serverConnectivity;
  std::string forceOfflineMode;
  std::string connectedAccess;
  std::string disconnectedAccess;
  std::string maintenanceMode;
  std::string maximizeWindowToContinue;
  std::string contactSupport;
  std::string window;
  std::string openInNewWindow;
  std::string showOnHover;
  std::string alwaysVisible;
  std::string showKeyboardShortcuts;
  std::string undo;
  std::string redo;
  std::string copy;
  std::string paste;
  std::string duplicate;
  std::string selectAll;
  std::string print;
  std::string create;
  std::string languageName;
  std::string languageShortName;
  // "Create \"" + item + "\"" in its language: the parts before and after the item.
  std::string createItemBefore;
  std::string createItemAfter;
};

class CoreLocalizations {
 public:
  virtual ~CoreLocalizations() = default;

  // The canonical locale name of the implementation: "en" or "pt".
  const std::string& localeName() const { return localeName_; }

  const std::string& search() const { return texts_.search; }
  const std::string& name() const { return texts_.name; }
  const std::string& table() const { return texts_.table; }
  const std::string& importMostRecent() const { return texts_.importMostRecent; }
  const std::string& importOldest() const { return texts_.importOldest; }
  const std::string& modules() const { return texts_.modules; }
  const std::string& others() const { return texts_.others; }
  const std::string& space() const { return texts_.space; }
  const std::string& or_() const { return texts_.or_; }
  const std::string& keyboardShortcuts() const { return texts_.keyboardShortcuts; }
  const std::string& close() const { return texts_.close; }
  const std::string& cancel() const { return texts_.cancel; }
  const std::string& apply() const { return texts_.apply; }
  const std::string& selectColor() const { return texts_.selectColor; }
  const std::string& selectShade() const { return texts_.selectShade; }
  const std::string& selectColorAndShades() const { return texts_.selectColorAndShades; }
  const std::string& primary() const { return texts_.primary; }
  const std::string& accent() const { return texts_.accent; }
  const std::string& wheel() const { return texts_.wheel; }
  const std::string& recentColors() const { return texts_.recentColors; }
  const std::string& connectionStatus() const { return texts_.connectionStatus; }
  const std::string& serverConnectivity() const { return texts_.serverConnectivity; }
  const std::string& forceOfflineMode() const { return texts_.forceOfflineMode; }
  const std::string& connectedAccess() const { return texts_.connectedAccess; }
  const std::string& disconnectedAccess() const { return texts_.disconnectedAccess; }
  const std::string& maintenanceMode() const { return texts_.maintenanceMode; }
  const std::string& maximizeWindowToContinue() const { return texts_.maximizeWindowToContinue; }
  const std::string& contactSupport() const { return texts_.contactSupport; }
  const std::string& window() const { return texts_.window; }
  const std::string& openInNewWindow() const { return texts_.openInNewWindow; }
  const std::string& showOnHover() const { return texts_.showOnHover; }
  const std::string& alwaysVisible() const { return texts_.alwaysVisible; }
  const std::string& showKeyboardShortcuts() const { return texts_.showKeyboardShortcuts; }
  const std::string& undo() const { return texts_.undo; }
  const std::string& redo() const { return texts_.redo; }
  const std::string& copy() const { return texts_.copy; }
  const std::string& paste() const { return texts_.paste; }
  const std::string& duplicate() const { return texts_.duplicate; }
  const std::string& selectAll() const { return texts_.selectAll; }
  const std::string& print() const { return texts_.print; }
  const std::string& create() const { return texts_.create; }
  const std::string& languageName() const { return texts_.languageName; }
  const std::string& languageShortName() const { return texts_.languageShortName; }
  std::string createItem(std::string_view item) const {
    return texts_.createItemBefore + std::string(item) + texts_.createItemAfter;
  }

  // The text under a key name ("name", "table", ...), or nothing for an unknown key.
  std::optional<std::string> textByKey(std::string_view key) const;

 protected:
  CoreLocalizations(std::string localeName, const CoreTexts& texts) : localeName_(std::move(localeName)), texts_(texts) {}

 private:
  std::string localeName_;
  const CoreTexts& texts_;
};

class CoreLocalizationsEn final : public CoreLocalizations {
 public:
  CoreLocalizationsEn();
};

class CoreLocalizationsPt final : public CoreLocalizations {
 public:
  CoreLocalizationsPt();
};

// By the canonical language code ("en", "pt"); any other language throws UnsupportedLocaleError.
std::shared_ptr<const CoreLocalizations> lookupCoreLocalizations(const Locale& locale);

}  // namespace veltra::core
