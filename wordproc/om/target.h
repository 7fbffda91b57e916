#pragma once
// What an object-model handle points at. Handles are small values (like pugixml's
// node handles): copies refer to the same document state, and a handle whose
// document has been closed throws AutomationError when it is used.
#include <cstdint>
#include <memory>
#include <utility>

#include "common/automation_error.h"
#include "wordproc/model/story.h"

namespace wordproc::om {

using quillmark::AutomationError;

namespace detail {

struct AppState;
struct DocState;
struct FindSettings;

// A span of one story of an open document. The story keeps `range` adjusted on
// every edit, so a handle keeps covering the same text when text before it changes.
struct TextTarget {
  std::shared_ptr<DocState> doc;
  std::shared_ptr<Story> story;
  std::shared_ptr<TrackedRange> range;

  // The model and story, after checking that the document is still open.
  DocumentModel &model() const;
  Story &text() const;
  // Current bounds, clamped to the story.
  int32_t start() const;
  int32_t end() const;
  // Indexes of the first and last paragraph the span touches; a span that ends
  // right at a paragraph's start does not touch that paragraph.
  std::pair<int32_t, int32_t> paragraphIndexes() const;
  // A new target over [start, end) of the same story.
  TextTarget span(int32_t start, int32_t end) const;
};

} // namespace detail
} // namespace wordproc::om
