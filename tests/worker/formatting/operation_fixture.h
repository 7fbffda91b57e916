#pragma once
// Operations run on a document built in code, with the job values a fresh
// setup.ini gives, changed per test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/profile_file.h"
#include "frontend/settings/settings_store.h"
#include "om/om_fixture.h"
#include "worker/formatting/operations.h"

namespace optest {

using namespace wordproc::om;
using quillmark::JobSetting;
using quillmark::JobValues;
using quillmark::formatting::ObjectState;
using quillmark::formatting::Operation;
using quillmark::formatting::OperationContext;

// The values a job gets from a missing setup.ini.
inline JobValues DefaultValues() {
  return quillmark::settings::LoadJobValues(
      quillmark::settings::ProfileFile("/nonexistent/setup.ini"));
}

class OperationTest : public omtest::DocTest {
protected:
  // Runs one operation as a run would: an AutomationError ends the operation and
  // is swallowed; returns whether the operation ran to its end.
  bool Run(Operation op) {
    OperationContext ctx(app, values, state, [this] { ++messagePumps; });
    try {
      op(ctx);
      return true;
    } catch (const quillmark::AutomationError &) {
      return false;
    }
  }
  void Set(JobSetting s, std::string value) { values[s] = std::move(value); }
  // Main text from paragraphs (each without its mark).
  void SetParagraphs(const std::vector<std::u16string> &paras) {
    std::u16string text;
    for (std::size_t i = 0; i < paras.size(); ++i) {
      if (i)
        text += u'\r';
      text += paras[i];
    }
    SetText(text);
  }
  // The paragraphs' texts, each without its mark.
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> out;
    for (std::u16string p : Paras()) {
      if (!p.empty() && p.back() == u'\r')
        p.pop_back();
      out.push_back(std::move(p));
    }
    return out;
  }
  Paragraph Para(int32_t i) { return doc.Paragraphs().Item(i); }
  // Paragraphs first..last (1-based) become the cells of a one-row table, as a
  // reader builds it: each ends with a cell mark, and the row's end mark follows
  // as a paragraph of its own (so the paragraphs after it move down by one).
  void MakeTableRow(int32_t first, int32_t last) {
    wordproc::Story &s = Main();
    wordproc::DocumentModel &m = *doc.model();
    wordproc::ParaFormat cell;
    cell.tableDepth = 1;
    wordproc::ParaFormat rowEnd = cell;
    rowEnd.rowEnd = true;
    struct Kept {
      std::u16string text;
      std::vector<wordproc::Run> runs;
      uint32_t format;
    };
    std::vector<Kept> kept;
    for (int32_t i = 0; i < s.paragraphCount(); ++i)
      kept.push_back({s.paragraphText(i), s.paragraphRuns(i), s.paraFormatId(i)});
    s.clear();
    for (int32_t i = 1; i <= static_cast<int32_t>(kept.size()); ++i) {
      Kept &k = kept[i - 1];
      bool inRow = i >= first && i <= last;
      if (inRow)
        k.text.back() = wordproc::kCellMark;
      s.appendParagraph(k.text, k.runs, inRow ? m.paraFormats.intern(cell) : k.format);
      if (i == last)
        s.appendParagraph(std::u16string(1, wordproc::kCellMark), {}, m.paraFormats.intern(rowEnd));
    }
  }

  JobValues values = DefaultValues();
  ObjectState state;
  int messagePumps = 0;
};

} // namespace optest
