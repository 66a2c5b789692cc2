// The RTF reader (see rtf.h): tokens from the tokenizer, a group state copied on "{" and
// restored on "}" from an explicit stack, and the text written into a RichText.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/rtf/codepages.h"
#include "platform/rtf/controlwords.h"
#include "platform/rtf/exporttables.h"
#include "platform/rtf/rtf.h"
#include "platform/rtf/tokenizer.h"
#include "platform/rtf/utf8.h"

namespace pattario {

namespace {

using namespace rtf;

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::int32_t kMaxHalfPoints = 3276;     // 1638 points
constexpr std::size_t kMaxFontNameBytes = 64;      // every run carries a copy of its font's name
constexpr std::uint32_t kAutoColour = 0xFFFFFFFFu;

// The character format of a group, as the RTF names it (numbers and indexes, not names).
struct CharFormat {
  std::int32_t font = -1;      // "\fN"; -1: the default font ("\deffN")
  std::int32_t halfPoints = 0; // "\fsN"; 0: the default size
  TFontStyles style = 0;
  TVScriptPos vscript = TVScriptPos::vpNormal;
  std::int32_t foreground = 0;  // colour table index; 0 is the automatic colour unless defined
  std::int32_t background = 0;  // colour table index; 0: none
  bool operator==(const CharFormat&) const = default;
};

enum class Destination : std::uint8_t { Body, FontTable, ColorTable };

struct GroupState {
  CharFormat chr;
  TParaAlignment alignment = paLeft;
  Destination destination = Destination::Body;
  std::int32_t unicodeSkip = -1;  // "\ucN"; -1: none declared (see OnUnicode)
  bool operator==(const GroupState&) const = default;
};

struct FontDefinition {
  FontName name;
  std::int32_t codePage = 0;  // from "\fcharset"; 0: the document's
};

// Characters in `bytes`, counting a valid UTF-8 sequence as one: how far `count` skips.
std::size_t SkipCharacters(std::string_view bytes, std::int64_t& count) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (count > 0 && i < bytes.size()) {
    char32_t code;
    const std::size_t length = data[i] < 0x80 ? 1 : DecodeUtf8(data + i, bytes.size() - i, code);
    i += length > 0 ? length : 1;
    --count;
  }
  return i;
}

class Reader {
 public:
  Reader(RichText& document, const TFontParams& defaultFont, const ModelLimits& limits = {})
      : m_document(document), m_default(defaultFont), m_limits(limits) {
    if (m_document.Paragraphs.empty()) m_document.Paragraphs.emplace_back();
    m_size.Paragraphs = m_document.Paragraphs.size();
  }

  const ModelSize& Size() const { return m_size; }
  bool WithinLimits() const { return !m_over; }

  // Font numbers and colour indexes as WriteRtf numbers them for the document.
  void DefineTables(const ExportTables& tables) {
    for (std::size_t i = 0; i < tables.Fonts().size(); ++i)
      m_fonts[static_cast<std::int32_t>(i)] = FontDefinition{tables.Fonts()[i], 0};
    m_colours.assign(1, kAutoColour);
    m_colours.insert(m_colours.end(), tables.Colours().begin(), tables.Colours().end());
    m_defaultFontNumber = 0;
  }

  void ReadRtfText(std::string_view text) {
    Tokenizer tokenizer(text);
    m_tokenizer = &tokenizer;
    for (Token token = tokenizer.Next(); token.kind != TokenKind::End; token = tokenizer.Next()) {
      if (m_substitute != Substitute::None && SkipUndeclaredSubstitute(token)) continue;
      switch (token.kind) {
        case TokenKind::GroupOpen:
          OpenGroup();
          break;
        case TokenKind::GroupClose:
          CloseGroup();
          break;
        case TokenKind::Word:
          OnWord(token);
          break;
        case TokenKind::Symbol:
          OnSymbol(token.symbol);
          break;
        case TokenKind::Hex:
          OnHex(token.symbol);
          break;
        case TokenKind::Text:
          OnText(token.text, token.ascii);
          break;
        case TokenKind::End:
          break;
      }
    }
    m_tokenizer = nullptr;
  }

  void ReadPlainText(std::string_view text) {
    const CodePageHigh& page = CodePage(1252);
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      for (std::size_t nul; !line.empty();) {
        nul = line.find('\0');
        std::string_view piece = line.substr(0, nul);
        if (!piece.empty()) AppendDecoded(RunText(), piece, page);
        if (nul == std::string_view::npos) break;
        line.remove_prefix(nul + 1);
      }
      if (end == text.size()) break;
      EndParagraph();
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
  }

  void Finish() {
    FlushSurrogate();
    FlushRunText();
    if (m_over) m_document.Paragraphs.back().Runs.clear();
    m_document.Paragraphs.back().BreakFont = m_default;
  }

 private:
  // ---- groups
  void OpenGroup() {
    if (!m_saved.empty() && m_saved.back().second < std::numeric_limits<std::uint32_t>::max() &&
        m_saved.back().first == m_state)
      ++m_saved.back().second;  // a run of groups that change nothing costs one entry
    else
      m_saved.emplace_back(m_state, 1);
    ++m_depth;
    m_pendingSkip = 0;
  }

  void CloseGroup() {
    if (m_saved.empty()) return;  // a "}" without its "{"
    // An entry ends with the group it began in, not with a group nested in it ({\*\panose}).
    if (m_state.destination == Destination::FontTable && m_depth <= m_entry.depth) CommitFontEntry();
    m_state = m_saved.back().first;
    --m_depth;
    if (--m_saved.back().second == 0) m_saved.pop_back();
    m_pendingSkip = 0;
  }

  bool InGroup() const { return m_depth > 0; }

  void SkipGroup() {
    if (!InGroup()) return;
    m_tokenizer->SkipRestOfGroup();
    CloseGroup();
  }

  // ---- control words
  // Words are dispatched by their kind first, as the table classes them: what a word may do
  // (take a parameter, toggle, start a destination) is decided once, by its kind.
  void OnWord(const Token& token) {
    if (token.word.empty()) return;
    const ControlWord* word = FindControlWord(token.word);
    if (!word) return;
    switch (word->kind) {
      case WordKind::Flag:
        return OnFlag(word->id);
      case WordKind::Toggle:
        return OnToggle(word->id, !token.hasParam || token.param != 0);
      case WordKind::Value:
        return OnValue(word->id, token);
      case WordKind::Symbol:
        return OnSymbolWord(*word);
      case WordKind::Destination:
        return OnDestination(word->id);
    }
  }

  void OnFlag(WordId id) {
    CharFormat& chr = m_state.chr;
    switch (id) {
      case WordId::Ansi:
        m_codePage = 1252;
        break;
      case WordId::Mac:
        m_codePage = 10000;
        break;
      case WordId::Pc:
        m_codePage = 437;
        break;
      case WordId::Pca:
        m_codePage = 850;
        break;
      case WordId::Pard:
      case WordId::AlignLeft:
        SetAlignment(paLeft);
        break;
      case WordId::AlignRight:
        SetAlignment(paRight);
        break;
      case WordId::AlignCenter:
        SetAlignment(paCenter);
        break;
      case WordId::AlignJustify:
        SetAlignment(paJustify);
        break;
      case WordId::Plain:
        chr = CharFormat{};
        break;
      case WordId::UnderlineNone:
        SetStyle(fsUnderline, false);
        break;
      case WordId::Super:
        chr.vscript = TVScriptPos::vpSuperScript;
        break;
      case WordId::Sub:
        chr.vscript = TVScriptPos::vpSubScript;
        break;
      case WordId::NoSuperSub:
        chr.vscript = TVScriptPos::vpNormal;
        break;
      default:
        break;
    }
  }

  void OnToggle(WordId id, bool on) {
    switch (id) {
      case WordId::Bold:
        return SetStyle(fsBold, on);
      case WordId::Italic:
        return SetStyle(fsItalic, on);
      case WordId::Strike:
        return SetStyle(fsStrikeOut, on);
      case WordId::Underline:
        return SetStyle(fsUnderline, on);
      default:
        return;
    }
  }

  void OnValue(WordId id, const Token& token) {
    const std::int32_t param = token.param;
    CharFormat& chr = m_state.chr;
    switch (id) {
      case WordId::AnsiCpg:
        if (token.hasParam) m_codePage = param;
        break;
      case WordId::Deff:
        m_defaultFontNumber = token.hasParam ? param : 0;
        ++m_generation;
        break;
      case WordId::Font:
        if (m_state.destination == Destination::FontTable) {
          CommitFontEntry();
          m_entry.number = token.hasParam ? param : 0;
          m_entry.depth = m_depth;
          m_entry.active = true;
        } else {
          chr.font = token.hasParam ? std::max(param, 0) : 0;
        }
        break;
      case WordId::FontCharset:
        if (m_state.destination == Destination::FontTable) m_entry.charset = param;
        break;
      case WordId::Red:
      case WordId::Green:
      case WordId::Blue:
        if (m_state.destination == Destination::ColorTable) {
          const auto component = static_cast<std::uint32_t>(std::clamp(param, 0, 255));
          const int shift = id == WordId::Red ? 0 : id == WordId::Green ? 8 : 16;
          m_pendingColour.rgb = (m_pendingColour.rgb & ~(0xFFu << shift)) | (component << shift);
          m_pendingColour.defined = true;
        }
        break;
      case WordId::FontSize:
        chr.halfPoints = token.hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : 0;
        break;
      case WordId::Foreground:
        chr.foreground = std::max(param, 0);
        break;
      case WordId::Background:
        chr.background = std::max(param, 0);
        break;
      case WordId::Unicode:
        if (token.hasParam) OnUnicode(param, token.delimited);
        break;
      case WordId::UnicodeSkip:
        m_state.unicodeSkip = token.hasParam ? std::max(param, 0) : 1;
        break;
      case WordId::Binary:
        if (token.hasParam) m_tokenizer->SkipBytes(param);
        break;
      default:
        break;
    }
  }

  void OnSymbolWord(const ControlWord& word) {
    switch (word.id) {
      case WordId::Par:
        if (m_state.destination == Destination::Body) EndParagraph();
        break;
      case WordId::Tab:
        Emit(U'\t');
        break;
      case WordId::Character:
        Emit(word.character);
        break;
      default:
        break;
    }
  }

  void OnDestination(WordId id) {
    switch (id) {
      case WordId::FontTable:
        if (!InGroup()) break;
        m_state.destination = Destination::FontTable;
        m_entry = FontEntry{};
        break;
      case WordId::ColorTable:
        if (!InGroup()) break;
        m_state.destination = Destination::ColorTable;
        m_colours.clear();
        m_pendingColour = PendingColour{};
        ++m_generation;
        break;
      case WordId::Skip:
        SkipGroup();
        break;
      default:
        break;
    }
  }

  void OnSymbol(unsigned char symbol) {
    switch (symbol) {
      case '\\':
      case '{':
      case '}':
        if (!SkipOne()) Emit(symbol);
        break;
      case '~':
        if (!SkipOne()) Emit(U'\u00A0');
        break;
      case '_':
        if (!SkipOne()) Emit(U'\u2011');
        break;
      case '*':
        SkipGroup();
        break;
      case '\r':
      case '\n':
        if (m_state.destination == Destination::Body) EndParagraph();
        break;
      default:
        break;  // "\-", "\:", "\|", a truncated "\'" and unknown symbols
    }
  }

  void OnHex(unsigned char byte) {
    if (SkipOne()) return;
    Emit(DecodeByte(m_state.destination == Destination::FontTable ? CodePage(EntryCodePage()) : TextPage(), byte));
  }

  // Without a "\ucN" in force the stored texts want nothing skipped after "\uN": their
  // escapes end with a blank and are followed by text of their own. LibreOffice writes
  // "\u224\'e0" and pandoc "\u224?" without declaring "\uc1", so a "\'hh" right after the
  // escape, or a "?" right after its number, is taken as a substitute and skipped.
  bool SkipUndeclaredSubstitute(Token& token) {
    const Substitute expected = m_substitute;
    m_substitute = Substitute::None;
    if (token.kind == TokenKind::Hex) return true;
    if (expected == Substitute::HexOrQuestionMark && token.kind == TokenKind::Text && token.text.front() == '?') {
      token.text.remove_prefix(1);
      return token.text.empty();
    }
    return false;
  }

  void OnUnicode(std::int32_t param, bool delimited) {
    std::int64_t code = param;
    if (code < 0) code += 65536;
    if (code >= 0xD800 && code <= 0xDBFF) {
      FlushSurrogate();
      m_highSurrogate = static_cast<char32_t>(code);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      if (m_highSurrogate) {
        Put(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (static_cast<char32_t>(code) - 0xDC00));
        m_highSurrogate = 0;
      } else {
        Put(kReplacement);
      }
    } else {
      Emit(code < 0 || code > 0x10FFFF ? kReplacement : static_cast<char32_t>(code));
    }
    if (m_state.unicodeSkip >= 0)
      m_pendingSkip = m_state.unicodeSkip;
    else
      m_substitute = delimited ? Substitute::Hex : Substitute::HexOrQuestionMark;
  }

  // `ascii`: the text has no byte from 0x80 up (the tokenizer saw every byte already).
  void OnText(std::string_view text, bool ascii) {
    if (m_pendingSkip > 0) text.remove_prefix(SkipCharacters(text, m_pendingSkip));
    if (text.empty()) return;
    switch (m_state.destination) {
      case Destination::Body:
        FlushSurrogate();
        if (ascii)
          RunText().append(text);
        else
          AppendDecoded(RunText(), text, TextPage());
        break;
      case Destination::FontTable:
        for (std::size_t semicolon; !text.empty();) {
          semicolon = text.find(';');
          if (m_entry.active) AppendDecoded(m_entry.name, text.substr(0, semicolon), CodePage(EntryCodePage()));
          if (semicolon == std::string_view::npos) break;
          CommitFontEntry();
          text.remove_prefix(semicolon + 1);
        }
        break;
      case Destination::ColorTable:
        for (char c : text)
          if (c == ';') {
            m_colours.push_back(m_pendingColour.defined ? m_pendingColour.rgb : kAutoColour);
            m_pendingColour = PendingColour{};
          }
        ++m_generation;
        break;
    }
  }

  // ---- characters
  // True when the character at hand is a substitute to skip after "\uN".
  bool SkipOne() {
    if (m_pendingSkip <= 0) return false;
    --m_pendingSkip;
    return true;
  }

  void Emit(char32_t code) {
    FlushSurrogate();
    Put(code);
  }

  void Put(char32_t code) {
    if (code == 0 || code == U'\r' || code == U'\n') return;
    switch (m_state.destination) {
      case Destination::Body:
        AppendUtf8(RunText(), code);
        break;
      case Destination::FontTable:
        if (m_entry.active) AppendUtf8(m_entry.name, code);
        break;
      case Destination::ColorTable:
        break;
    }
  }

  void FlushSurrogate() {
    if (!m_highSurrogate) return;
    m_highSurrogate = 0;
    Put(kReplacement);
  }

  // Where text in the current format goes: the run for it is made when needed, and its text
  // gathered in m_runText until the run ends (see FlushRunText).
  std::string& RunText() {
    Paragraph& paragraph = m_document.Paragraphs.back();
    paragraph.Alignment = m_state.alignment;
    if (m_runValid && m_runFormat == m_state.chr && m_runGeneration == m_generation) return m_runText;
    FlushRunText();
    TFontParams font = Resolve(m_state.chr);
    if (paragraph.Runs.empty() || !(paragraph.Runs.back().Font == font)) {
      paragraph.Runs.push_back(TextRun{std::string(), std::move(font)});
      ++m_size.Runs;
      if (PastLimits()) PassLimit();
      // Past a limit only the last run is kept: the next one is compared with it.
      if (m_over && paragraph.Runs.size() > 1) paragraph.Runs.erase(paragraph.Runs.begin());
    }
    m_runFormat = m_state.chr;
    m_runGeneration = m_generation;
    m_runValid = true;
    return m_runText;
  }

  // Hands the gathered text to its run, the last of the last paragraph. One buffer that keeps
  // its capacity gathers every run's text, so a run's text is allocated once at its size:
  // grown in place it was reallocated several times and kept up to twice its size.
  void FlushRunText() {
    if (m_runText.empty()) return;
    for (const char c : m_runText) m_size.Characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    m_size.TextBytes += m_runText.size();
    if (PastLimits()) PassLimit();
    if (!m_over) m_document.Paragraphs.back().Runs.back().Text.append(m_runText);
    m_runText.clear();
  }

  void EndParagraph() {
    FlushSurrogate();
    FlushRunText();
    ++m_size.Paragraphs;
    if (PastLimits()) PassLimit();
    if (m_over) {
      // Counted, not kept: one paragraph is reused for the rest of the text.
      m_document.Paragraphs.back() = Paragraph{};
      m_document.Paragraphs.back().Alignment = m_state.alignment;
    } else {
      m_document.Paragraphs.back().BreakFont = Resolve(m_state.chr);
      m_document.Paragraphs.emplace_back().Alignment = m_state.alignment;
    }
    m_runValid = false;
  }

  bool PastLimits() const {
    return m_size.Paragraphs > m_limits.Paragraphs || m_size.Runs > m_limits.Runs ||
           m_size.Characters > m_limits.Characters || ModelBytes(m_size) > m_limits.Bytes;
  }

  // A limit is passed: the model built so far is dropped, all but its last paragraph (where
  // text goes on arriving).
  void PassLimit() {
    if (m_over) return;
    m_over = true;
    Paragraph last = std::move(m_document.Paragraphs.back());
    if (last.Runs.size() > 1) last.Runs.erase(last.Runs.begin(), last.Runs.end() - 1);
    for (TextRun& run : last.Runs) run.Text.clear();
    m_document.Paragraphs = {};
    m_document.Paragraphs.push_back(std::move(last));
  }

  void SetAlignment(TParaAlignment alignment) {
    m_state.alignment = alignment;
    if (m_state.destination == Destination::Body) m_document.Paragraphs.back().Alignment = alignment;
  }

  void SetStyle(TFontStyle bit, bool on) {
    TFontStyles& style = m_state.chr.style;
    style = on ? (style | bit) : (style & ~bit);
  }

  // ---- tables
  TFontParams Resolve(const CharFormat& chr) const {
    TFontParams font;
    const FontDefinition* definition = FindFont(chr.font);
    font.Name = definition ? definition->name : m_default.Name;
    font.Size = chr.halfPoints > 0 ? (chr.halfPoints + 1) / 2 : m_default.Size;
    const std::uint32_t foreground = Colour(chr.foreground);
    font.Color = foreground == kAutoColour ? m_default.Color : foreground;
    font.Style = chr.style;
    const std::uint32_t background = chr.background > 0 ? Colour(chr.background) : kAutoColour;
    font.HasBkClr = background != kAutoColour;
    font.BkColor = font.HasBkClr ? background : 0;
    font.VScriptPos = chr.vscript;
    return font;
  }

  const FontDefinition* FindFont(std::int32_t number) const {
    auto it = m_fonts.find(number >= 0 ? number : m_defaultFontNumber);
    return it == m_fonts.end() ? nullptr : &it->second;
  }

  std::uint32_t Colour(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_colours.size() ? m_colours[index] : kAutoColour;
  }

  std::int32_t TextCodePage() const {
    const FontDefinition* definition = FindFont(m_state.chr.font);
    return definition && definition->codePage ? definition->codePage : m_codePage;
  }

  // The table of TextCodePage, remembered while the font, the tables and the document's code
  // page stay: text arrives in many small pieces, and finding the font for each one showed.
  const CodePageHigh& TextPage() {
    if (!m_textPage || m_textPageFont != m_state.chr.font || m_textPageGeneration != m_generation ||
        m_textPageDocument != m_codePage) {
      m_textPage = &CodePage(TextCodePage());
      m_textPageFont = m_state.chr.font;
      m_textPageGeneration = m_generation;
      m_textPageDocument = m_codePage;
    }
    return *m_textPage;
  }

  std::int32_t EntryCodePage() const {
    const std::int32_t page = CodePageOfCharset(m_entry.charset);
    return page ? page : m_codePage;
  }

  void CommitFontEntry() {
    if (!m_entry.active) return;
    std::string& name = m_entry.name;
    const auto first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
    if (name.size() > kMaxFontNameBytes) {
      std::size_t cut = kMaxFontNameBytes;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name.resize(cut);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty())
      m_fonts[m_entry.number] = FontDefinition{FontName(name), CodePageOfCharset(m_entry.charset)};
    else
      m_fonts.erase(m_entry.number);
    m_entry = FontEntry{};
    ++m_generation;
  }

  struct FontEntry {
    bool active = false;
    std::size_t depth = 0;  // of the group the entry began in
    std::int32_t number = 0;
    std::int32_t charset = 0;
    std::string name;
  };
  struct PendingColour {
    bool defined = false;
    std::uint32_t rgb = 0;
  };

  RichText& m_document;
  const TFontParams m_default;
  const ModelLimits m_limits;
  ModelSize m_size;
  bool m_over = false;  // a limit was passed
  Tokenizer* m_tokenizer = nullptr;

  GroupState m_state;
  std::vector<std::pair<GroupState, std::uint32_t>> m_saved;  // states to restore, run-length coded
  std::size_t m_depth = 0;

  // Document-wide: later definitions replace earlier ones (a nested document's tables).
  std::unordered_map<std::int32_t, FontDefinition> m_fonts;
  std::vector<std::uint32_t> m_colours;
  std::int32_t m_defaultFontNumber = -1;
  std::int32_t m_codePage = 1252;
  FontEntry m_entry;
  PendingColour m_pendingColour;

  std::int64_t m_pendingSkip = 0;  // substitutes still to skip after "\uN"
  enum class Substitute : std::uint8_t { None, Hex, HexOrQuestionMark };
  Substitute m_substitute = Substitute::None;  // after "\uN" with no "\ucN" in force
  char32_t m_highSurrogate = 0;

  // The current run was made for this format under these tables.
  std::string m_runText;  // its text not yet handed to it
  bool m_runValid = false;
  CharFormat m_runFormat;
  std::uint64_t m_generation = 0;
  std::uint64_t m_runGeneration = 0;

  // TextPage's table and what it was found for.
  const CodePageHigh* m_textPage = nullptr;
  std::int32_t m_textPageFont = 0;
  std::uint64_t m_textPageGeneration = 0;
  std::int32_t m_textPageDocument = 0;
};

}  // namespace

TFontParams RtfDefaultFont() {
  TFontParams font;
  font.Name = "FreeSans";
  font.Size = 10;
  return font;
}

RichText ReadRtf(std::string_view text) { return ReadRtf(text, RtfDefaultFont()); }

bool IsRtf(std::string_view text) { return text.substr(0, 5) == "{\\rtf"; }

RichText ReadRtf(std::string_view text, const TFontParams& defaultFont) {
  return ReadRtfWithin(text, defaultFont, {}).Document;
}

namespace {

// How many paragraphs a text may hold, counted fast: the control words that may end one
// ("\par", "\line", "\row", a backslash before a line break; more words begin with those
// letters, so the count is usually more) or, for plain text, its line breaks. Reserved before
// the reading, the paragraphs are not moved as they grow, which held them twice over at the
// last growth; room reserved and not used is never touched, so it takes no memory.
std::size_t ParagraphEstimate(std::string_view text, const ModelLimits& limits) {
  const std::size_t limit = std::min(limits.Paragraphs, limits.Bytes / sizeof(Paragraph)) + 1;
  std::size_t count = 1;
  if (!IsRtf(text)) {
    for (const char c : text) count += c == '\n' || c == '\r';
  } else {
    for (std::size_t at = text.find('\\'); at != std::string_view::npos && at + 1 < text.size() && count <= limit;
         at = text.find('\\', at + 1)) {
      const char next = text[at + 1];
      count += next == 'p' || next == 'l' || next == 'r' || next == '\n' || next == '\r';
    }
  }
  return std::min(count, limit);
}

// "24.700.000": thousands grouped by points, as Italian writes them.
std::string Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

}  // namespace

BoundedReading ReadRtfWithin(std::string_view text, const TFontParams& defaultFont, const ModelLimits& limits) {
  BoundedReading reading;
  reading.Document.Paragraphs.reserve(ParagraphEstimate(text, limits));
  Reader reader(reading.Document, defaultFont, limits);
  if (IsRtf(text))
    reader.ReadRtfText(text);
  else
    reader.ReadPlainText(text);
  reader.Finish();
  reading.Size = reader.Size();
  reading.WithinLimits = reader.WithinLimits();
  return reading;
}

std::string ExcessNote(const ModelSize& size, const ModelLimits& limits) {
  auto note = [](std::size_t count, std::size_t limit, const char* what) {
    return Grouped(count) + " " + what + "; il limite \u00e8 " + Grouped(limit);
  };
  if (size.Paragraphs > limits.Paragraphs) return note(size.Paragraphs, limits.Paragraphs, "paragrafi");
  if (size.Runs > limits.Runs) return note(size.Runs, limits.Runs, "cambi di formato");
  if (size.Characters > limits.Characters) return note(size.Characters, limits.Characters, "caratteri");
  constexpr std::size_t kMegabyte = 1'000'000;
  return Grouped(size.Paragraphs) + " paragrafi, " + Grouped(size.Runs) + " cambi di formato e " +
         Grouped(size.Characters) + " caratteri, circa " + Grouped((ModelBytes(size) + kMegabyte / 2) / kMegabyte) +
         " MB; il limite \u00e8 " + Grouped(limits.Bytes / kMegabyte) + " MB";
}

std::size_t ModelBytes(const ModelSize& size) {
  // A paragraph's runs grow by doubling: as they move, the old and the new room are both held.
  return size.Paragraphs * sizeof(Paragraph) + 2 * size.Runs * sizeof(TextRun) + size.TextBytes;
}

void AppendRtf(RichText& document, std::string_view text, const TFontParams& defaultFont) {
  AppendRtf(document, text, rtf::ExportTables(document), defaultFont);
}

void AppendRtf(RichText& document, std::string_view text, const rtf::ExportTables& tables,
               const TFontParams& defaultFont) {
  Reader reader(document, defaultFont);
  reader.DefineTables(tables);
  reader.ReadRtfText(text);
  reader.Finish();
}

}  // namespace pattario
