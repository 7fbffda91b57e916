#pragma once
// Tables and inline pictures of a range. A table is a run of paragraphs inside
// cells; Tables of a range counts the tables that overlap it.
#include <cstdint>

#include "wordproc/om/target.h"

namespace wordproc::om {

class Range;

class Rows {
public:
  explicit Rows(detail::TextTarget target) : t_(std::move(target)) {}
  int32_t Count() const;

private:
  detail::TextTarget t_;
};

class Table {
public:
  explicit Table(detail::TextTarget target) : t_(std::move(target)) {}
  om::Range Range() const;
  om::Rows Rows() const { return om::Rows(t_); }
  int32_t NestingLevel() const { return 1; }

private:
  detail::TextTarget t_;
};

class Tables {
public:
  explicit Tables(detail::TextTarget target) : t_(std::move(target)) {}
  int32_t Count() const;
  Table Item(int32_t index) const; // 1-based

private:
  detail::TextTarget t_;
};

class InlineShape {
public:
  explicit InlineShape(detail::TextTarget target) : t_(std::move(target)) {}
  float Width() const; // points
  void Width(float points);
  float Height() const;
  void Height(float points);
  om::Range Range() const;

private:
  uint32_t pictureIndex() const;
  detail::TextTarget t_; // the picture's character
};

class InlineShapes {
public:
  explicit InlineShapes(detail::TextTarget target) : t_(std::move(target)) {}
  int32_t Count() const;
  InlineShape Item(int32_t index) const; // 1-based

private:
  detail::TextTarget t_;
};

} // namespace wordproc::om
