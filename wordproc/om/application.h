#pragma once
// Application: one word-processor instance with its documents. Constructing one
// starts a new instance; copies are handles to the same instance.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Document;
class Documents;
class Selection;
class Window;

class Application {
public:
  Application();

  bool Visible() const;
  void Visible(bool value);
  om::Documents Documents() const;
  om::Document ActiveDocument() const; // throws when no document is open
  om::Selection Selection() const;     // the active window's
  om::Window ActiveWindow() const;

  // cm * 72 / 2.54, computed exactly and rounded once to single precision.
  float CentimetersToPoints(float centimeters) const;
  float MillimetersToPoints(float millimeters) const;
  float InchesToPoints(float inches) const;
  float PointsToCentimeters(float points) const;
  float LinesToPoints(float lines) const; // 12 points a line

  // Later relative file names (Open, SaveAs with a bare name) resolve against folder.
  void ChangeFileOpenDirectory(const std::string &folder);
  std::string ActivePrinter() const;
  void ActivePrinter(const std::string &printer);
  // Printing belongs to the renderer, which is not part of the engine yet.
  void PrintOut(std::optional<bool> Background = std::nullopt);
  // Closes every document without saving (unless saveChanges) and ends the instance;
  // every later call on it throws.
  void Quit(std::optional<int32_t> SaveChanges = std::nullopt);

  const std::shared_ptr<detail::AppState> &state() const { return app_; }

private:
  std::shared_ptr<detail::AppState> app_;
};

} // namespace wordproc::om
