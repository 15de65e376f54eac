#pragma once
// The form module's services in the documents module's locator: the form repository, the form services and the
// GPS import, each made on first use.

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

void registerFormServices(platform::locator::Locator& mainLocator, platform::locator::Locator& moduleLocator);
// The form services other modules reach in the window's locator, under the module's three form service names.
void registerPublicFormServices(platform::locator::Locator& mainLocator, platform::locator::Locator& moduleLocator);

}  // namespace veltra::document_manager
