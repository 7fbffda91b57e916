#pragma once
// The calls a run makes on its word-processor instance, behind one small seam: the
// engine's object model in the programs, a scripted stand-in in tests. Every call
// may throw AutomationError; the run skips the step that failed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "wordproc/om/application.h"

namespace quillmark::worker {

class WordSession {
public:
  virtual ~WordSession() = default;
  virtual void Visible(bool value) = 0;
  // Documents.Open; the document becomes the active one.
  virtual void Open(const std::string &fullName) = 0;
  // ActiveDocument.Content.ListFormat.ConvertNumbersToText
  virtual void ConvertNumbersToText() = 0;
  virtual int32_t TablesCount() = 0;       // ActiveDocument.Tables.Count
  virtual int32_t InlineShapesCount() = 0; // ActiveDocument.InlineShapes.Count
  virtual void WholeStory() = 0;           // Selection.WholeStory
  virtual void ClearFormatting() = 0;      // Selection.ClearFormatting
  virtual void ChangeFileOpenDirectory(const std::string &folder) = 0;
  // ActiveDocument.SaveAs with the worker's save options.
  virtual void SaveAs(const std::string &fileName, int32_t fileFormat) = 0;
  virtual void CloseActiveDocument() = 0; // ActiveDocument.Close
  virtual void Quit() = 0;                // without saving changes
  virtual void CloseAllDocuments() = 0;   // Documents.Close
  // The instance the formatting operations work on; none for a stand-in.
  virtual std::optional<wordproc::om::Application> Application() = 0;
};

// Starts a new instance; throws when none can be started.
using WordFactory = std::function<std::unique_ptr<WordSession>()>;

// The engine's own instance.
std::unique_ptr<WordSession> StartEngine();

} // namespace quillmark::worker
