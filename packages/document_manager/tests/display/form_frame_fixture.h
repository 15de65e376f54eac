#pragma once

// The stored instance "Squad" of the form fixture opened in a document frame, as the documents route opens it.

#include <memory>
#include <vector>

#include "form_page_fixture.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/document_service/document_service.h"

namespace veltra::document_manager {

class FormFrameViewTest : public FormPageViewTest {
 protected:
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      if (window.get_child()) window.remove();
      frame.reset();
      fpt::drain();
    }
    FormPageViewTest::TearDown();
  }
  // Opens the form's view over `columns` and gives the frame's loads of the stored instance; the caller adds what
  // its case needs and hands the result to `showFrame`.
  DMFormatViewDependencies squadInstanceDependencies(std::vector<Tsid> columns) {
    openView(std::move(columns));
    FormDocument document = a4Document(kPageForm);
    document.name = "Squad";
    document.artifactType = FormDocumentArtifactType::instance;
    FormBlocInitData data;
    data.dataView = formView;
    data.formId = kPageForm;
    data.graph = graph;
    data.rootTableId = players;
    data.tableIds = {players, contracts, clubs};
    data.dataSourceRelations = run([&] { return source->schemaRelations(); });
    DMFormatViewDependencies deps;
    deps.documentBloc = [document] {
      DocumentBlocDependencies d;
      d.documents = std::make_shared<DocumentService>(
          [](Tsid, DocumentType, std::string) { return Future<bool>::value(true); });
      d.load = [document](DocumentLoadRequest) {
        LoadedDocument loaded;
        loaded.document = OpenDocument(document);
        return Future<LoadedDocument>::value(loaded);
      };
      return d;
    };
    deps.formInitData = [data](Tsid) { return Future<FormBlocInitData>::value(data); };
    deps.formToolbar.preferences = preferences;
    return deps;
  }
  void showFrame(DMFormatViewDependencies deps) {
    platform::async::Loop::Scope scope(host.loop);
    DocumentOpening opening;
    opening.documentId = kPageForm;
    opening.type = DocumentType::form;
    frame = std::make_unique<DMFormatView>(opening, std::move(deps));
    window.set_default_size(1280, 900);
    window.add(*frame);
    window.show_all();
  }

  std::unique_ptr<DMFormatView> frame;
};

}  // namespace veltra::document_manager
