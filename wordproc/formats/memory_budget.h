#pragma once
// How much memory reading one document may take. A small file can describe a huge
// document (a .docx deflates 1000:1, a .doc or a text file of empty lines is a
// paragraph every two bytes), so the readers count what they are about to hold -
// the file's bytes, expanded parts, parse trees and the model they build - and
// refuse the document by name once the count passes the budget, before the memory
// is taken. The budget leaves room below 1 GB for the program itself, for the
// formatting that follows and for the saved copy, which is built in memory.
#include <cstddef>
#include <cstdint>

namespace wordproc {

inline constexpr uint64_t kDocumentMemoryBudget = 448ull << 20;

// What a writer may build beside the model: the XML of a .docx, which spells out
// every run's formatting and can be many times the model's size.
inline constexpr uint64_t kSaveXmlBudget = 256ull << 20;

// The model's own cost of one paragraph of a story (see story.cpp): its tree node,
// the heap block of its runs and, past the few characters a string holds inline,
// the heap block of its text, with the allocator's overhead. An upper bound for
// paragraphs built by the readers, which hand over text and runs without spare
// capacity.
constexpr uint64_t ParagraphModelBytes(size_t chars, size_t runs) {
  constexpr uint64_t kNode = 112; // the node with the allocator's header
  constexpr uint64_t kInline = 7; // characters a std::u16string holds without a block
  constexpr uint64_t kBlock = 16; // allocator header and rounding of one block
  uint64_t bytes = kNode + kBlock + 8 * uint64_t{runs < 3 ? 3 : runs};
  if (chars > kInline)
    bytes += kBlock + 2 * (uint64_t{chars} + 1);
  return bytes;
}

// Formatting and saving hold a document's text again, several times over: a copy of
// a story's text for a search, the .doc writer's text, its stream and the file it
// becomes. Each character a reader builds is counted with this much more, so that a
// document that is read can also be formatted and saved within the process's 1 GB.
inline constexpr uint64_t kLaterBytesPerCharacter = 8;

class MemoryBudget {
public:
  explicit MemoryBudget(uint64_t limit = kDocumentMemoryBudget) : limit_(limit) {}

  // Counts bytes the read is about to hold. Throws AutomationError when they would
  // take it past the limit (the caller adds the file name).
  void take(uint64_t bytes);
  // A paragraph of the model, with what its text takes later.
  void takeParagraph(size_t chars, size_t runs) {
    take(ParagraphModelBytes(chars, runs) + kLaterBytesPerCharacter * uint64_t{chars});
  }
  // Returns bytes the read no longer holds.
  void give(uint64_t bytes) { used_ = bytes < used_ ? used_ - bytes : 0; }

  uint64_t used() const { return used_; }
  uint64_t limit() const { return limit_; }

private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

} // namespace wordproc
