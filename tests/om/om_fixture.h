#pragma once
// Small documents built through the object model, for the object-model tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wordproc/model/document.h"
#include "wordproc/om/word.h"

namespace omtest {

using namespace wordproc::om;

// The paragraphs of a story, each with its mark.
inline std::vector<std::u16string> StoryParagraphs(const wordproc::Story &s) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < s.paragraphCount(); ++i)
    out.push_back(s.paragraphText(i));
  return out;
}

// A fresh application with one blank document whose main text is `text` (the
// final paragraph mark is added).
class DocTest : public ::testing::Test {
protected:
  void SetText(std::u16string_view text) { doc.Content().Text(std::u16string(text)); }
  std::u16string Text() { return doc.Content().Text(); }
  std::vector<std::u16string> Paras() { return StoryParagraphs(doc.model()->main()); }
  wordproc::Story &Main() { return doc.model()->main(); }

  Application app;
  Document doc = app.Documents().Add();
};

} // namespace omtest
