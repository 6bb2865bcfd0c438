/*
 * Keeps the input alive beside a view of it, and yields the transcript as slices of that view
 * between the positions left out.
 */
#include "input/input_text.h"

#include <utility>

InputText::InputText(const std::shared_ptr<const ByteBuffer>& bytes)
    : owner_(bytes), text_(bytes->data(), bytes->size()) {}

InputText::InputText(std::shared_ptr<const void> owner, std::string_view text)
    : owner_(std::move(owner)), text_(text) {}

InputText::InputText(std::string_view bytes)
    : InputText(std::make_shared<const ByteBuffer>(bytes.begin(), bytes.end())) {}

void InputText::leaveOut() {
  if (pos_ < text_.size()) {
    leftOut_.push_back(pos_++);
  } else {
    atEnd_ = true;
  }
}

std::vector<std::string_view> InputText::transcript() const {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t gap : leftOut_) {
    // Neighbouring gaps add no empty piece: "ab cd" read to its end with position 2 left out gives
    // "ab" and "cd".
    if (gap > from) pieces.push_back(text_.substr(from, gap - from));
    from = gap + 1;
  }
  if (pos_ > from) pieces.push_back(text_.substr(from, pos_ - from));
  return pieces;
}
