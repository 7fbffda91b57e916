#include "wordproc/om/application.h"

#include <filesystem>
#include <system_error>

#include "wordproc/om/detail/state.h"
#include "wordproc/om/document.h"
#include "wordproc/om/selection.h"
#include "wordproc/om/window.h"

namespace wordproc::om {

using detail::AppState;

namespace {
AppState &App(const std::shared_ptr<AppState> &a) {
  a->check();
  return *a;
}
} // namespace

Application::Application() : app_(std::make_shared<AppState>()) {}

bool Application::Visible() const { return App(app_).visible; }
void Application::Visible(bool value) { App(app_).visible = value; }

om::Documents Application::Documents() const {
  App(app_);
  return om::Documents(app_);
}

om::Document Application::ActiveDocument() const {
  App(app_).activeDoc();
  return om::Document(app_->active);
}

om::Selection Application::Selection() const {
  App(app_).activeDoc();
  return om::Selection(app_->active);
}

om::Window Application::ActiveWindow() const {
  App(app_).activeDoc();
  return om::Window(app_->active);
}

float Application::CentimetersToPoints(float centimeters) const {
  return static_cast<float>(static_cast<double>(centimeters) * 72.0 / 2.54);
}
float Application::MillimetersToPoints(float millimeters) const {
  return static_cast<float>(static_cast<double>(millimeters) * 72.0 / 25.4);
}
float Application::InchesToPoints(float inches) const {
  return static_cast<float>(static_cast<double>(inches) * 72.0);
}
float Application::PointsToCentimeters(float points) const {
  return static_cast<float>(static_cast<double>(points) * 2.54 / 72.0);
}
float Application::LinesToPoints(float lines) const {
  return static_cast<float>(static_cast<double>(lines) * 12.0);
}

void Application::ChangeFileOpenDirectory(const std::string &folder) {
  AppState &a = App(app_);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec || !std::filesystem::is_directory(p, ec))
    throw AutomationError("The folder \"" + folder + "\" does not exist");
  a.currentFolder = p.lexically_normal().string();
}

std::string Application::ActivePrinter() const { return App(app_).activePrinter; }
void Application::ActivePrinter(const std::string &printer) { App(app_).activePrinter = printer; }

void Application::PrintOut(std::optional<bool>) {
  App(app_).activeDoc();
  throw AutomationError("Printing is not available");
}

void Application::Quit(std::optional<int32_t> SaveChanges) {
  AppState &a = App(app_);
  bool save = SaveChanges && *SaveChanges == wdSaveChanges;
  auto docs = a.docs;
  for (auto &d : docs) {
    if (save && !d->path.empty())
      om::Document(d).Save();
    a.close(d);
  }
  a.quit = true;
}

} // namespace wordproc::om
