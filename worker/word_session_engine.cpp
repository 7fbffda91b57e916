// WordSession over the engine's object model.
#include "wordproc/om/word.h"
#include "worker/word_session.h"

namespace quillmark::worker {

namespace {
namespace om = wordproc::om;

class EngineSession final : public WordSession {
public:
  void Visible(bool value) override { app_.Visible(value); }
  void Open(const std::string &fullName) override { app_.Documents().Open(fullName); }
  void ConvertNumbersToText() override {
    app_.ActiveDocument().Content().ListFormat().ConvertNumbersToText();
  }
  int32_t TablesCount() override { return app_.ActiveDocument().Tables().Count(); }
  int32_t InlineShapesCount() override { return app_.ActiveDocument().InlineShapes().Count(); }
  void WholeStory() override { app_.Selection().WholeStory(); }
  void ClearFormatting() override { app_.Selection().ClearFormatting(); }
  void ChangeFileOpenDirectory(const std::string &folder) override {
    app_.ChangeFileOpenDirectory(folder);
  }
  void SaveAs(const std::string &fileName, int32_t fileFormat) override {
    app_.ActiveDocument().SaveAs(fileName, fileFormat, /*LockComments=*/false, /*Password=*/u"",
                                 /*AddToRecentFiles=*/true, /*WritePassword=*/u"",
                                 /*ReadOnlyRecommended=*/false, /*EmbedTrueTypeFonts=*/false,
                                 /*SaveNativePictureFormat=*/false, /*SaveFormsData=*/false,
                                 /*SaveAsAOCELetter=*/false);
  }
  void CloseActiveDocument() override { app_.ActiveDocument().Close(); }
  void Quit() override { app_.Quit(om::wdDoNotSaveChanges); }
  void CloseAllDocuments() override { app_.Documents().Close(); }
  std::optional<om::Application> Application() override { return app_; }

private:
  om::Application app_;
};
} // namespace

std::unique_ptr<WordSession> StartEngine() { return std::make_unique<EngineSession>(); }

} // namespace quillmark::worker
