#pragma once
// Window, its panes and its view. One window per document; the view's seek view
// says which story the selection is in.
#include <cstdint>
#include <memory>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Selection;

class View {
public:
  explicit View(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}
  int32_t Type() const;
  void Type(int32_t value);
  int32_t SplitSpecial() const; // wdPaneNone when the window is not split
  void SplitSpecial(int32_t value);
  // Setting it moves the selection to the start of the main text (restoring where it
  // was there), or of the header or footer of the section the selection is in.
  int32_t SeekView() const;
  void SeekView(int32_t value);

private:
  std::shared_ptr<detail::DocState> doc_;
};

class Pane {
public:
  Pane(std::shared_ptr<detail::DocState> doc, int32_t index)
      : doc_(std::move(doc)), index_(index) {}
  om::View View() const { return om::View(doc_); }
  void Close(); // closing a pane of a split window leaves one pane
  int32_t Index() const { return index_; }

private:
  std::shared_ptr<detail::DocState> doc_;
  int32_t index_;
};

class Panes {
public:
  explicit Panes(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}
  int32_t Count() const;
  Pane Item(int32_t index) const;

private:
  std::shared_ptr<detail::DocState> doc_;
};

class Window {
public:
  explicit Window(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}
  om::View View() const { return om::View(doc_); }
  Pane ActivePane() const;
  om::Panes Panes() const { return om::Panes(doc_); }
  bool Split() const;
  void Split(bool value);
  om::Selection Selection() const;

private:
  std::shared_ptr<detail::DocState> doc_;
};

} // namespace wordproc::om
