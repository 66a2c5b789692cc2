/*
 * Keeps pages in a temporary file so that they need not all stay in memory. Add turns a page into
 * bytes with EncodePage and appends them, noting where they start; Load reads one page's bytes
 * back and rebuilds it with DecodePage, and Stream and All go through Load. Encoder and Decoder
 * carry no field names or types, so each Put must be matched by a Get of the same type in the same
 * order. A change to a stored struct therefore needs both sides changed together.
 */
#include "platform/report/pagespool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "platform/file/fileerror.h"

namespace pattario::report {

namespace {

// Each item begins with one of the first two bytes; in a text item, one of the last two follows
// it.
constexpr std::uint8_t kTextItem = 1;
constexpr std::uint8_t kRuleItem = 2;
constexpr std::uint8_t kNewLayout = 0;   // the layout follows
constexpr std::uint8_t kSameLayout = 1;  // an earlier item's layout on this page, by number

// Values are written as they lie in memory, in the machine's own byte order and sizes, so the
// bytes suit only a reader built with the same types.
class Encoder {
 public:
  template <typename T>
  void Put(T value) {
    // Refuses types such as std::string, whose raw bytes would hold a pointer instead of the
    // characters.
    static_assert(std::is_trivially_copyable_v<T>);
    m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(const std::string& text) {
    // The length goes first, so the text may contain any byte, zeros included.
    Put<std::uint64_t>(text.size());
    m_bytes += text;
  }
  void PutFont(const TFontParams& font) {
    PutText(font.Name.str());
    Put(font.Size);
    Put(font.Color);
    Put(font.Style);
    Put(font.HasBkClr);
    Put(font.VScriptPos);
    Put(font.BkColor);
  }
  void PutParagraph(const Paragraph& paragraph) {
    Put<std::uint64_t>(paragraph.Runs.size());
    for (const TextRun& run : paragraph.Runs) {
      PutText(run.Text);
      PutFont(run.Font);
    }
    PutFont(paragraph.BreakFont);
    Put(paragraph.PageBreakBefore);
    Put(paragraph.Alignment);
  }
  std::string Take() { return std::move(m_bytes); }

 private:
  std::string m_bytes;
};

// Reads forward through bytes it only refers to, so the string must outlive the decoder. A length
// or count that cannot fit in what is left throws.
class Decoder {
 public:
  explicit Decoder(const std::string& bytes) : m_bytes(bytes) {}
  template <typename T>
  T Get() {
    T value;
    Need(sizeof value);
    std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  std::string GetText() {
    const auto size = Get<std::uint64_t>();
    Need(size);
    std::string text = m_bytes.substr(m_at, size);
    m_at += size;
    return text;
  }
  std::size_t GetCount(std::size_t smallestItem) {
    const auto count = Get<std::uint64_t>();
    // Checked before the caller allocates: with 40 bytes left and items of at least 8, a count
    // above 5 is refused. Dividing avoids the overflow that multiplying a huge count could cause.
    if (count > (m_bytes.size() - m_at) / smallestItem) Broken();
    return count;
  }
  TFontParams GetFont() {
    TFontParams font;
    font.Name = GetText();
    font.Size = Get<decltype(font.Size)>();
    font.Color = Get<decltype(font.Color)>();
    font.Style = Get<decltype(font.Style)>();
    font.HasBkClr = Get<bool>();
    font.VScriptPos = Get<TVScriptPos>();
    font.BkColor = Get<decltype(font.BkColor)>();
    return font;
  }
  Paragraph GetParagraph() {
    Paragraph paragraph;
    // Even a run with an empty text takes the eight bytes of its length, which makes that a valid
    // lower bound.
    const std::size_t runs = GetCount(sizeof(std::uint64_t));
    for (std::size_t i = 0; i < runs; ++i) {
      std::string text = GetText();
      paragraph.Runs.push_back({std::move(text), GetFont()});
    }
    paragraph.BreakFont = GetFont();
    paragraph.PageBreakBefore = Get<bool>();
    paragraph.Alignment = Get<TParaAlignment>();
    return paragraph;
  }
  bool AtEnd() const { return m_at == m_bytes.size(); }
  [[noreturn]] static void Broken() {
    throw std::runtime_error("Una pagina conservata del report non \u00e8 leggibile");
  }

 private:
  void Need(std::size_t size) const {
    // m_at never passes the end, so the subtraction cannot wrap, whereas adding a huge size to
    // m_at could.
    if (size > m_bytes.size() - m_at) Broken();
  }
  const std::string& m_bytes;
  std::size_t m_at = 0;
};

// Writes the paragraph, the settings it was laid out with and the measured lines and pieces;
// GetLayout reads them in this same order.
void PutLayout(Encoder& out, const ParagraphLayout& layout) {
  out.PutParagraph(layout.Source());
  const Font& font = layout.ControlFont();
  out.PutText(font.Name);
  out.Put(font.Height);
  out.Put(font.Color);
  out.Put(font.Style);
  out.Put(layout.WrapWidth());
  out.Put(layout.Ellipsized());
  out.Put(layout.Width());
  out.Put<std::uint64_t>(layout.Lines().size());
  // Field by field: a whole struct would carry its padding's stray bytes.
  for (const LineMetrics& line : layout.Lines()) {
    out.Put(line.Top);
    out.Put(line.Bottom);
    out.Put(line.Baseline);
    out.Put(line.X);
    out.Put(line.Start);
    out.Put(line.Length);
  }
  out.Put<std::uint64_t>(layout.Pieces().size());
  for (const ParagraphLayout::Piece& piece : layout.Pieces()) {
    out.Put<std::uint64_t>(piece.TextStart);
    out.Put<std::uint64_t>(piece.TextEnd);
    out.Put(piece.FirstLine);
  }
}

std::shared_ptr<const ParagraphLayout> GetLayout(Decoder& in) {
  Paragraph paragraph = in.GetParagraph();
  Font font;
  font.Name = in.GetText();
  font.Height = in.Get<double>();
  font.Color = in.Get<TColor>();
  font.Style = in.Get<TFontStyles>();
  const auto wrapWidth = in.Get<double>();
  const auto ellipsize = in.Get<bool>();
  ParagraphLayout::Measured measured;
  measured.Width = in.Get<double>();
  // A stored line is four doubles and two ints, 40 bytes with 8-byte doubles and 4-byte ints; a
  // piece below is 20. A field added to either must be added to these sums too.
  measured.Lines.resize(in.GetCount(4 * sizeof(double) + 2 * sizeof(int)));
  for (LineMetrics& line : measured.Lines) {
    line.Top = in.Get<double>();
    line.Bottom = in.Get<double>();
    line.Baseline = in.Get<double>();
    line.X = in.Get<double>();
    line.Start = in.Get<int>();
    line.Length = in.Get<int>();
  }
  measured.Pieces.resize(in.GetCount(2 * sizeof(std::uint64_t) + sizeof(int)));
  for (ParagraphLayout::Piece& piece : measured.Pieces) {
    piece.TextStart = in.Get<std::uint64_t>();
    piece.TextEnd = in.Get<std::uint64_t>();
    piece.FirstLine = in.Get<int>();
  }
  // The stored measurements go to the constructor along with the paragraph and its settings.
  return std::make_shared<const ParagraphLayout>(std::move(paragraph), font, wrapWidth, ellipsize,
                                                 std::move(measured));
}

}  // namespace

std::string EncodePage(const Page& page) {
  Encoder out;
  out.Put(page.Number);
  out.Put(page.Width);
  out.Put(page.Height);
  out.Put<std::uint64_t>(page.Items.size());
  // A paragraph split over bands of one page is stored once.
  std::map<const ParagraphLayout*, std::uint32_t> stored;
  for (const DisplayItem& item : page.Items) {
    if (const auto* text = std::get_if<TextItem>(&item)) {
      out.Put(kTextItem);
      // The address serves as the key, which holds because the page keeps its layouts alive
      // throughout the encoding.
      const auto found = stored.find(text->Paragraph.get());
      if (found != stored.end()) {
        out.Put(kSameLayout);
        out.Put(found->second);
      } else {
        out.Put(kNewLayout);
        PutLayout(out, *text->Paragraph);
        // The size is taken before the insertion, so layouts are numbered from 0. For items using
        // layouts A, B and A, the third writes kSameLayout and 0.
        stored.emplace(text->Paragraph.get(), static_cast<std::uint32_t>(stored.size()));
      }
      out.Put(text->FirstLine);
      out.Put(text->LineCount);
      out.Put(text->X);
      out.Put(text->Y);
      // A flag tells the reader whether marks follow, since they may be absent.
      out.Put(static_cast<bool>(text->Marks));
      if (text->Marks) {
        out.Put(text->Marks->Role);
        out.PutText(text->Marks->Destination);
        out.PutText(text->Marks->Link);
      }
    } else {
      const auto& rule = std::get<RuleItem>(item);
      out.Put(kRuleItem);
      out.Put(rule.X1);
      out.Put(rule.Y1);
      out.Put(rule.X2);
      out.Put(rule.Y2);
      out.Put(rule.Width);
      out.Put(rule.Color);
    }
  }
  return out.Take();
}

Page DecodePage(const std::string& bytes) {
  Decoder in(bytes);
  Page page;
  page.Number = in.Get<int>();
  page.Width = in.Get<double>();
  page.Height = in.Get<double>();
  // An item takes at least its kind byte, so the count is held to the bytes left before memory is
  // reserved.
  const std::size_t items = in.GetCount(1);
  std::vector<std::shared_ptr<const ParagraphLayout>> layouts;
  page.Items.reserve(items);
  for (std::size_t i = 0; i < items; ++i) {
    const auto kind = in.Get<std::uint8_t>();
    if (kind == kRuleItem) {
      RuleItem rule;
      rule.X1 = in.Get<double>();
      rule.Y1 = in.Get<double>();
      rule.X2 = in.Get<double>();
      rule.Y2 = in.Get<double>();
      rule.Width = in.Get<double>();
      rule.Color = in.Get<TColor>();
      page.Items.emplace_back(rule);
      continue;
    }
    if (kind != kTextItem) Decoder::Broken();
    TextItem text;
    if (in.Get<std::uint8_t>() == kSameLayout) {
      const auto index = in.Get<std::uint32_t>();
      // The list grows in the order EncodePage numbered the layouts, so a number can only refer to
      // one already read.
      if (index >= layouts.size()) Decoder::Broken();
      text.Paragraph = layouts[index];
    } else {
      text.Paragraph = GetLayout(in);
      layouts.push_back(text.Paragraph);
    }
    text.FirstLine = in.Get<int>();
    text.LineCount = in.Get<int>();
    text.X = in.Get<double>();
    text.Y = in.Get<double>();
    if (in.Get<bool>()) {
      auto marks = std::make_shared<TextMarks>();
      marks->Role = in.Get<TextRole>();
      marks->Destination = in.GetText();
      marks->Link = in.GetText();
      text.Marks = std::move(marks);
    }
    page.Items.emplace_back(std::move(text));
  }
  // Bytes left over mean that reading and writing went out of step, even if each single read
  // succeeded.
  if (!in.AtEnd()) Decoder::Broken();
  return page;
}

// The file from tmpfile is deleted when it is closed, so the pages last as long as the spool. If
// it cannot be created the constructor throws, and the destructor does not run on a null file.
PageSpool::PageSpool(std::string title) : m_title(std::move(title)), m_file(std::tmpfile()) {
  if (!m_file)
    throw std::runtime_error("Impossibile conservare le pagine del report: " +
                             FileErrorCause(errno, FileOperation::Create));
}

PageSpool::~PageSpool() { std::fclose(m_file); }

void PageSpool::Add(const Page& page) {
  const std::string bytes = EncodePage(page);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Writes at an explicit offset on the descriptor, bypassing the stream's buffer and position.
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t wrote = pwrite(fileno(m_file), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(m_end + static_cast<long long>(done)));
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as a full disk; repeating it could loop forever.
    if (wrote <= 0)
      throw std::runtime_error("Impossibile conservare le pagine del report: " +
                               FileErrorCause(wrote < 0 ? errno : ENOSPC, FileOperation::Write));
    done += static_cast<std::size_t>(wrote);
  }
  // Recorded only once all bytes are written: after a failed write the page is not listed, and the
  // next Add starts again at the same offset, over the partial bytes.
  m_offsets.push_back(m_end);
  m_end += static_cast<long long>(bytes.size());
}

// The index counts from 0, unlike Page::Number. A page ends where the next begins, the last at
// m_end: with offsets 0 and 500 and m_end 1200, page 1 is the 700 bytes from 500.
Page PageSpool::Load(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("pagina fuori dal report");
  const long long start = m_offsets[static_cast<std::size_t>(index)];
  const long long end =
      index + 1 < Count() ? m_offsets[static_cast<std::size_t>(index) + 1] : m_end;
  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t read = pread(fileno(m_file), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(start + static_cast<long long>(done)));
    if (read < 0 && errno == EINTR) continue;
    // Zero bytes read means the file ends before the page does, reported as an input error.
    if (read <= 0)
      throw std::runtime_error("Impossibile rileggere le pagine del report: " +
                               FileErrorCause(read < 0 ? errno : EIO, FileOperation::Read));
    done += static_cast<std::size_t>(read);
  }
  return DecodePage(bytes);
}

PageStream PageSpool::Stream() const {
  // The stream refers to this spool, which must outlive it. Each walk reads the pages from the
  // file again, holding one at a time, and an exception from Load or the visitor ends it.
  return PageStream(m_title, [this](const PageStream::Visitor& visit) {
    for (int i = 0; i < Count(); ++i) visit(Load(i));
  });
}

PreparedReport PageSpool::All() const {
  PreparedReport report;
  report.Title = m_title;
  // Loads every page into memory at once, which Stream avoids.
  for (int i = 0; i < Count(); ++i) report.Pages.push_back(Load(i));
  return report;
}

}  // namespace pattario::report
