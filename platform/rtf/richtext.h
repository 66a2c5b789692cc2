#pragma once
// The rich-text model shared by the editor, the reports, the assembly and the tools:
// paragraphs with an alignment, each holding runs of text with one character record.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "platform/rtf/fontname.h"

namespace pattario {

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsStrikeOut = 4, fsUnderline = 8 };
using TFontStyles = std::uint8_t;  // set of TFontStyle bits

enum class TVScriptPos : std::uint8_t { vpNormal, vpSubScript, vpSuperScript };

// Colours hold red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;

// 20 bytes: a document holds one per run and one per paragraph break.
struct TFontParams {
  FontName Name;
  std::int32_t Size = 0;  // points
  TColor Color = 0;
  TFontStyles Style = 0;
  bool HasBkClr = false;
  TVScriptPos VScriptPos = TVScriptPos::vpNormal;
  TColor BkColor = 0;
  bool operator==(const TFontParams&) const = default;
};

enum TParaAlignment : std::uint8_t { paLeft, paRight, paCenter, paJustify };

struct TextRun {
  std::string Text;  // UTF-8; never holds a paragraph break ("\n", "\r") nor a NUL
  TFontParams Font;
  bool operator==(const TextRun&) const = default;
};

// A paragraph's runs: a vector of one pointer (the count and the room sit in front of the
// runs), so that an empty paragraph costs 32 bytes in all. A document may hold millions.
class RunList {
 public:
  using value_type = TextRun;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = TextRun&;
  using const_reference = const TextRun&;
  using iterator = TextRun*;
  using const_iterator = const TextRun*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  RunList() noexcept = default;
  RunList(std::initializer_list<TextRun> runs) : RunList(runs.begin(), runs.end()) {}
  template <std::input_iterator It>
  RunList(It first, It last) {
    try {
      for (; first != last; ++first) push_back(*first);
    } catch (...) {  // out of memory half-way: no destructor runs for an unfinished object
      clear();
      ::operator delete(m_block);
      throw;
    }
  }
  RunList(const std::vector<TextRun>& runs) : RunList(runs.begin(), runs.end()) {}
  RunList(std::vector<TextRun>&& runs) : RunList(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end())) {}
  RunList(const RunList& other) : RunList(other.begin(), other.end()) {}
  RunList(RunList&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
  RunList& operator=(const RunList& other);
  RunList& operator=(RunList&& other) noexcept;
  ~RunList();

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  size_type size() const noexcept { return m_block ? m_block->size : 0; }
  size_type capacity() const noexcept { return m_block ? m_block->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  TextRun* data() noexcept;
  const TextRun* data() const noexcept;
  TextRun& operator[](size_type i) { return data()[i]; }
  const TextRun& operator[](size_type i) const { return data()[i]; }
  TextRun& at(size_type i) { return i < size() ? data()[i] : OutOfRange(); }
  const TextRun& at(size_type i) const { return i < size() ? data()[i] : OutOfRange(); }
  TextRun& front() { return *begin(); }
  const TextRun& front() const { return *begin(); }
  TextRun& back() { return end()[-1]; }
  const TextRun& back() const { return end()[-1]; }

  void reserve(size_type count);
  void clear() noexcept;
  void push_back(const TextRun& run) { emplace_back(run); }
  void push_back(TextRun&& run) { emplace_back(std::move(run)); }
  template <typename... Args>
  TextRun& emplace_back(Args&&... args);
  void pop_back();
  iterator insert(const_iterator at, TextRun run);
  template <std::input_iterator It>
  iterator insert(const_iterator at, It first, It last);
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last);

  bool operator==(const RunList& other) const;

 private:
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  void Grow(size_type needed);
  [[noreturn]] static TextRun& OutOfRange();
  Block* m_block = nullptr;
};

struct Paragraph {
  RunList Runs;
  // The character record of the paragraph's closing break. In the editor the break is a
  // character of its own and has attributes like any other: the export writes them before
  // "\par" when they differ from the last run's ("\f1\fs20  \f0\fs22 \par " is a line holding
  // a blank in font 1 at 10 points whose break is in font 0 at 11 points), and an empty line
  // gets its height from them. The last paragraph has no break: its BreakFont is not written,
  // and the reader sets it to the default font (what the editor shows at the end of the text).
  TFontParams BreakFont;
  // A page break starts the paragraph (the pages of a report saved as RTF): the writer puts
  // "\page" before its text, with the record of its first run (the default record when it
  // has none). The reader never sets it: it reads "\page" as a paragraph break.
  bool PageBreakBefore = false;
  TParaAlignment Alignment = paLeft;
  bool operator==(const Paragraph&) const = default;
};

template <typename... Args>
TextRun& RunList::emplace_back(Args&&... args) {
  // Made before a growth, so that an argument that is one of the runs stays valid.
  TextRun run{std::forward<Args>(args)...};
  if (size() == capacity()) Grow(size() + 1);
  TextRun* made = new (data() + m_block->size) TextRun(std::move(run));
  ++m_block->size;
  return *made;
}

template <std::input_iterator It>
RunList::iterator RunList::insert(const_iterator at, It first, It last) {
  const size_type offset = static_cast<size_type>(at - begin());
  RunList added(first, last);  // the range may be of these runs, which a growth moves
  const size_type before = size();
  reserve(before + added.size());
  for (TextRun& run : added) emplace_back(std::move(run));
  std::rotate(begin() + offset, begin() + before, end());
  return begin() + offset;
}

// The character record of a paragraph's page break: its first run's.
inline TFontParams PageBreakFont(const Paragraph& paragraph) {
  return paragraph.Runs.empty() ? TFontParams{} : paragraph.Runs.front().Font;
}

// A document: at least one paragraph once read; paragraphs are separated by breaks,
// the last paragraph has none.
//
// The reader yields documents in a normal form, which Normalize (rtf.h) also produces:
// at least one paragraph; no empty run; no two neighbouring runs of one paragraph with equal
// records; BkColor 0 where HasBkClr is false; the last paragraph's BreakFont the default font.
// For such documents ReadRtf(WriteRtf(doc)) == doc.
struct RichText {
  std::vector<Paragraph> Paragraphs;
  bool operator==(const RichText&) const = default;
};

}  // namespace pattario
