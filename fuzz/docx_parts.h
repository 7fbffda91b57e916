#pragma once
// The input format of the .docx fuzz target: the parts of a package as plain text,
// so that the fuzzer mutates XML instead of compressed bytes. Each part is a line
// "@@part NAME" followed by its content; the content ends where the next part's
// line begins (the newline before it belongs to the separator). Bytes before the
// first part line are the main document part, so a bare XML file is an input too.
//
// The mutator works on this structure: byte mutations inside one part, element
// copies, moves and deletions, attribute values swapped for awkward numbers,
// OOXML snippets inserted at tag boundaries, and parts dropped, renamed or copied.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct Part {
  std::string name;
  std::string content;
  bool operator==(const Part &) const = default;
};

std::vector<Part> SplitParts(std::string_view input);
std::string JoinParts(const std::vector<Part> &parts);
// The parts as a ZIP archive written by the engine's own writer.
std::string PackParts(const std::vector<Part> &parts);
// The parts of a ZIP archive (for seeds): the package's skeleton first
// ([Content_Types].xml, the relationships, the main document), then the other XML
// parts, smallest first, then binary parts cut to maxBinaryPartBytes (their
// headers are what readers parse). Empty when the archive cannot be read.
std::vector<Part> UnpackParts(std::string_view zipBytes, size_t maxBinaryPartBytes);

// Byte-level mutation of a buffer within maxSize (libFuzzer's own mutator in the
// fuzz target; tests of the mutator may pass something simpler).
using ByteMutator = size_t (*)(uint8_t *data, size_t size, size_t maxSize);

// One structure-aware mutation of input; the result is at most maxSize bytes.
std::string MutateParts(std::string_view input, size_t maxSize, std::minstd_rand &rng,
                        ByteMutator mutateBytes);
// Parts of a with a part (or an element of it) taken from b.
std::string CrossParts(std::string_view a, std::string_view b, size_t maxSize,
                       std::minstd_rand &rng);

} // namespace fuzz
