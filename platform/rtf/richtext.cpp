// The plain lines of a text, and the normal form of the model (see richtext.h).
#include "platform/rtf/richtext.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/rtf/codepages.h"
#include "platform/rtf/rtf.h"
#include "platform/rtf/utf8.h"

namespace pattario {

// Stores a paragraph's runs in one allocation behind a single pointer, turns a document into plain
// lines, and brings it into normal form. A null block stands for an empty list, so size, capacity
// and iteration work before anything is allocated. Growth moves the runs to a new block and so
// invalidates pointers and iterators. Normalize rebuilds each paragraph's list from repaired text,
// while the line functions only read the model.
static_assert(sizeof(TFontParams) == 20 && sizeof(Paragraph) == 32,
              "the model's size per paragraph is what bounds a reading's memory");

TextRun* RunList::data() noexcept {
  return m_block ? reinterpret_cast<TextRun*>(m_block + 1) : nullptr;
}

const TextRun* RunList::data() const noexcept {
  return m_block ? reinterpret_cast<const TextRun*>(m_block + 1) : nullptr;
}

RunList& RunList::operator=(const RunList& other) {
  if (this != &other) {
    // The copy is made first, so running out of memory while copying leaves this list as it was.
    RunList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

RunList& RunList::operator=(RunList&& other) noexcept {
  if (this != &other) {
    clear();
    ::operator delete(m_block);
    m_block = other.m_block;
    other.m_block = nullptr;
  }
  return *this;
}

RunList::~RunList() {
  clear();
  ::operator delete(m_block);
}

void RunList::Grow(size_type needed) {
  if (needed > UINT32_MAX) throw std::length_error("troppi cambi di formato in un paragrafo");
  // Room goes 0, 2, 4, 8 as runs are added one by one; a larger request is met exactly. The cap
  // keeps it within the header's 32-bit count.
  const size_type room = std::min<size_type>(std::max<size_type>(needed, capacity() < 2 ? 2 : capacity() * 2), UINT32_MAX);
  static_assert(alignof(TextRun) <= alignof(std::max_align_t) && sizeof(Block) % alignof(TextRun) == 0);
  // Allocated before the old block is touched, so a failure here leaves the list unchanged.
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + room * sizeof(TextRun)));
  block->size = static_cast<std::uint32_t>(size());
  block->capacity = static_cast<std::uint32_t>(room);
  if (m_block) {
    std::uninitialized_move(begin(), end(), reinterpret_cast<TextRun*>(block + 1));
    std::destroy(begin(), end());
    ::operator delete(m_block);
  }
  m_block = block;
}

TextRun& RunList::OutOfRange() { throw std::out_of_range("RunList::at"); }

void RunList::reserve(size_type count) {
  if (count > capacity()) Grow(count);
}

void RunList::clear() noexcept {
  if (!m_block) return;
  // Ends the runs' lifetimes but keeps the storage, so the list can be refilled without
  // allocating.
  std::destroy(begin(), end());
  m_block->size = 0;
}

void RunList::pop_back() {
  // The list must not be empty: there is no check, and an empty one may have no block at all.
  std::destroy_at(&back());
  --m_block->size;
}

RunList::iterator RunList::insert(const_iterator at, TextRun run) {
  // Kept as an offset because emplace_back may move the runs to another block. Inserting X at 1 in
  // A B C gives A B C X, which the rotation turns into A X B C.
  const auto offset = at - begin();
  emplace_back(std::move(run));
  std::rotate(begin() + offset, end() - 1, end());
  return begin() + offset;
}

RunList::iterator RunList::erase(const_iterator first, const_iterator last) {
  const auto offset = first - begin();
  const auto count = last - first;
  // Also covers a list without a block, whose size could not be written below.
  if (count == 0) return begin() + offset;
  // Erasing B C from A B C D moves D into B's place; the two leftover slots at the end are then
  // destroyed.
  iterator kept = std::move(begin() + offset + count, end(), begin() + offset);
  std::destroy(kept, end());
  m_block->size -= static_cast<std::uint32_t>(count);
  return begin() + offset;
}

bool RunList::operator==(const RunList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

void ForEachPlainLine(const RichText& document, const std::function<void(const RunList&)>& line) {
  std::size_t count = document.Paragraphs.size();
  // A final empty line is not counted.
  if (count > 0) {
    // Only one final empty paragraph is dropped: "a", "", "" gives the lines "a" and "". A
    // document of one empty paragraph gives none.
    bool lastEmpty = true;
    for (const TextRun& run : document.Paragraphs.back().Runs) lastEmpty = lastEmpty && run.Text.empty();
    if (lastEmpty) --count;
  }
  for (std::size_t i = 0; i < count; ++i) line(document.Paragraphs[i].Runs);
}

std::vector<std::string> PlainLines(const RichText& document) {
  std::vector<std::string> lines;
  lines.reserve(document.Paragraphs.size());
  ForEachPlainLine(document, [&lines](const RunList& runs) {
    std::size_t length = 0;
    for (const TextRun& run : runs) length += run.Text.size();
    std::string& line = lines.emplace_back();
    line.reserve(length);
    for (const TextRun& run : runs) line += run.Text;
  });
  return lines;
}

namespace {

// Valid UTF-8 without NUL and CR, invalid bytes taken as code page 1252, as the reader does.
void RepairText(std::string& text) {
  bool clean = true;
  for (unsigned char c : text) clean = clean && c != 0 && c != '\r' && c < 0x80;
  if (clean) return;
  std::string repaired = rtf::Utf8OrCp1252(text);
  std::erase_if(repaired, [](char c) { return c == '\0' || c == '\r'; });
  text = std::move(repaired);
}

}  // namespace

void Normalize(RichText& document, const TFontParams& defaultFont) {
  if (document.Paragraphs.empty()) document.Paragraphs.emplace_back();
  auto normalFont = [](TFontParams& font) {
    if (!font.HasBkClr) font.BkColor = 0;
  };
  for (Paragraph& paragraph : document.Paragraphs) {
    normalFont(paragraph.BreakFont);
    RunList runs;
    runs.reserve(paragraph.Runs.size());
    for (TextRun& run : paragraph.Runs) {
      // Repaired before the emptiness test, since a text of only NULs and carriage returns becomes
      // empty.
      RepairText(run.Text);
      if (run.Text.empty()) continue;
      // Must precede the comparison, or two runs differing only in an unused background colour
      // would stay apart.
      normalFont(run.Font);
      if (!runs.empty() && runs.back().Font == run.Font)
        runs.back().Text += run.Text;
      else
        runs.push_back(std::move(run));
    }
    paragraph.Runs = std::move(runs);
  }
  // Set after the loop, replacing whatever the last paragraph held; the list is never empty here.
  document.Paragraphs.back().BreakFont = defaultFont;
}

}  // namespace pattario
