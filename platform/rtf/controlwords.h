#pragma once
// The control words that the RTF reader acts on, in one sorted table. Every other word is
// read and ignored (its parameter and delimiter consumed).
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace pattario::rtf {

// How a word is used, as LibreOffice's importer classes them.
enum class WordKind : std::uint8_t {
  Flag,         // sets or resets a property; no parameter
  Toggle,       // on without a parameter or with a non-zero one, off with 0
  Value,        // takes its parameter (a default when it has none)
  Symbol,       // stands for a character or a break
  Destination,  // starts a group of its own kind: read (tables) or skipped whole
};

enum class WordId : std::uint8_t {
  Ignore,
  // header and tables
  Ansi, AnsiCpg, Mac, Pc, Pca, Deff,
  FontTable, ColorTable, Font, FontCharset, Red, Green, Blue,
  // paragraphs
  Par, Pard, AlignLeft, AlignRight, AlignCenter, AlignJustify, Tab,
  // characters
  Plain, FontSize, Bold, Italic, Strike, Underline, UnderlineNone, Super, Sub, NoSuperSub,
  Foreground, Background, Unicode, UnicodeSkip, Binary, Character,
  // destinations skipped whole
  Skip,
};

struct ControlWord {
  std::string_view name;
  WordKind kind;
  WordId id;
  char32_t character = 0;  // WordId::Character: the character the word stands for
};

// Sorted by name (checked below), so that a duplicate name stands next to its twin; looked up
// through the hash table further down.
inline constexpr ControlWord kControlWords[] = {
    {"aftncn", WordKind::Destination, WordId::Skip},
    {"aftnsep", WordKind::Destination, WordId::Skip},
    {"aftnsepc", WordKind::Destination, WordId::Skip},
    {"annotation", WordKind::Destination, WordId::Skip},
    {"ansi", WordKind::Flag, WordId::Ansi},
    {"ansicpg", WordKind::Value, WordId::AnsiCpg},
    {"atnauthor", WordKind::Destination, WordId::Skip},
    {"atndate", WordKind::Destination, WordId::Skip},
    {"atnicn", WordKind::Destination, WordId::Skip},
    {"atnid", WordKind::Destination, WordId::Skip},
    {"atnparent", WordKind::Destination, WordId::Skip},
    {"atnref", WordKind::Destination, WordId::Skip},
    {"atntime", WordKind::Destination, WordId::Skip},
    {"atrfend", WordKind::Destination, WordId::Skip},
    {"atrfstart", WordKind::Destination, WordId::Skip},
    {"author", WordKind::Destination, WordId::Skip},
    {"b", WordKind::Toggle, WordId::Bold},
    {"bin", WordKind::Value, WordId::Binary},
    {"bkmkend", WordKind::Destination, WordId::Skip},
    {"bkmkstart", WordKind::Destination, WordId::Skip},
    {"blue", WordKind::Value, WordId::Blue},
    {"bullet", WordKind::Symbol, WordId::Character, U'\u2022'},
    {"buptim", WordKind::Destination, WordId::Skip},
    {"cb", WordKind::Value, WordId::Background},
    {"cell", WordKind::Symbol, WordId::Tab},
    {"cf", WordKind::Value, WordId::Foreground},
    {"chcbpat", WordKind::Value, WordId::Background},
    {"colortbl", WordKind::Destination, WordId::ColorTable},
    {"comment", WordKind::Destination, WordId::Skip},
    {"company", WordKind::Destination, WordId::Skip},
    {"creatim", WordKind::Destination, WordId::Skip},
    {"datafield", WordKind::Destination, WordId::Skip},
    {"deff", WordKind::Value, WordId::Deff},
    {"do", WordKind::Destination, WordId::Skip},
    {"doccomm", WordKind::Destination, WordId::Skip},
    {"docvar", WordKind::Destination, WordId::Skip},
    {"emdash", WordKind::Symbol, WordId::Character, U'\u2014'},
    {"emspace", WordKind::Symbol, WordId::Character, U'\u2003'},
    {"endash", WordKind::Symbol, WordId::Character, U'\u2013'},
    {"enspace", WordKind::Symbol, WordId::Character, U'\u2002'},
    {"f", WordKind::Value, WordId::Font},
    {"falt", WordKind::Destination, WordId::Skip},
    {"fchars", WordKind::Destination, WordId::Skip},
    {"fcharset", WordKind::Value, WordId::FontCharset},
    {"fldinst", WordKind::Destination, WordId::Skip},
    {"fonttbl", WordKind::Destination, WordId::FontTable},
    {"footer", WordKind::Destination, WordId::Skip},
    {"footerf", WordKind::Destination, WordId::Skip},
    {"footerl", WordKind::Destination, WordId::Skip},
    {"footerr", WordKind::Destination, WordId::Skip},
    {"footnote", WordKind::Destination, WordId::Skip},
    {"fs", WordKind::Value, WordId::FontSize},
    {"ftncn", WordKind::Destination, WordId::Skip},
    {"ftnsep", WordKind::Destination, WordId::Skip},
    {"ftnsepc", WordKind::Destination, WordId::Skip},
    {"green", WordKind::Value, WordId::Green},
    {"header", WordKind::Destination, WordId::Skip},
    {"headerf", WordKind::Destination, WordId::Skip},
    {"headerl", WordKind::Destination, WordId::Skip},
    {"headerr", WordKind::Destination, WordId::Skip},
    {"highlight", WordKind::Value, WordId::Background},
    {"i", WordKind::Toggle, WordId::Italic},
    {"info", WordKind::Destination, WordId::Skip},
    {"keywords", WordKind::Destination, WordId::Skip},
    {"lchars", WordKind::Destination, WordId::Skip},
    {"ldblquote", WordKind::Symbol, WordId::Character, U'\u201C'},
    {"line", WordKind::Symbol, WordId::Par},
    {"listoverridetable", WordKind::Destination, WordId::Skip},
    {"listtable", WordKind::Destination, WordId::Skip},
    {"lquote", WordKind::Symbol, WordId::Character, U'\u2018'},
    {"ltrmark", WordKind::Symbol, WordId::Character, U'\u200E'},
    {"mac", WordKind::Flag, WordId::Mac},
    {"nestcell", WordKind::Symbol, WordId::Tab},
    {"nonshppict", WordKind::Destination, WordId::Skip},
    {"nosupersub", WordKind::Flag, WordId::NoSuperSub},
    {"objdata", WordKind::Destination, WordId::Skip},
    {"object", WordKind::Destination, WordId::Skip},
    {"operator", WordKind::Destination, WordId::Skip},
    {"par", WordKind::Symbol, WordId::Par},
    {"pard", WordKind::Flag, WordId::Pard},
    {"pc", WordKind::Flag, WordId::Pc},
    {"pca", WordKind::Flag, WordId::Pca},
    {"pgdsctbl", WordKind::Destination, WordId::Skip},
    {"pict", WordKind::Destination, WordId::Skip},
    {"plain", WordKind::Flag, WordId::Plain},
    {"pn", WordKind::Destination, WordId::Skip},
    {"pntxta", WordKind::Destination, WordId::Skip},
    {"pntxtb", WordKind::Destination, WordId::Skip},
    {"printim", WordKind::Destination, WordId::Skip},
    {"private", WordKind::Destination, WordId::Skip},
    {"qc", WordKind::Flag, WordId::AlignCenter},
    {"qj", WordKind::Flag, WordId::AlignJustify},
    {"ql", WordKind::Flag, WordId::AlignLeft},
    {"qmspace", WordKind::Symbol, WordId::Character, U'\u2005'},
    {"qr", WordKind::Flag, WordId::AlignRight},
    {"rdblquote", WordKind::Symbol, WordId::Character, U'\u201D'},
    {"red", WordKind::Value, WordId::Red},
    {"revtbl", WordKind::Destination, WordId::Skip},
    {"revtim", WordKind::Destination, WordId::Skip},
    {"row", WordKind::Symbol, WordId::Par},
    {"rquote", WordKind::Symbol, WordId::Character, U'\u2019'},
    {"rsidtbl", WordKind::Destination, WordId::Skip},
    {"rtf", WordKind::Flag, WordId::Ignore},
    {"rtlmark", WordKind::Symbol, WordId::Character, U'\u200F'},
    {"rxe", WordKind::Destination, WordId::Skip},
    {"shp", WordKind::Destination, WordId::Skip},
    {"shpinst", WordKind::Destination, WordId::Skip},
    {"sp", WordKind::Destination, WordId::Skip},
    {"strike", WordKind::Toggle, WordId::Strike},
    {"striked", WordKind::Toggle, WordId::Strike},
    {"stylesheet", WordKind::Destination, WordId::Skip},
    {"sub", WordKind::Flag, WordId::Sub},
    {"subject", WordKind::Destination, WordId::Skip},
    {"super", WordKind::Flag, WordId::Super},
    {"tab", WordKind::Symbol, WordId::Tab},
    {"tc", WordKind::Destination, WordId::Skip},
    {"template", WordKind::Destination, WordId::Skip},
    {"title", WordKind::Destination, WordId::Skip},
    {"txe", WordKind::Destination, WordId::Skip},
    {"u", WordKind::Value, WordId::Unicode},
    {"uc", WordKind::Value, WordId::UnicodeSkip},
    {"ul", WordKind::Toggle, WordId::Underline},
    {"uld", WordKind::Toggle, WordId::Underline},
    {"uldash", WordKind::Toggle, WordId::Underline},
    {"uldashd", WordKind::Toggle, WordId::Underline},
    {"uldashdd", WordKind::Toggle, WordId::Underline},
    {"uldb", WordKind::Toggle, WordId::Underline},
    {"ulhwave", WordKind::Toggle, WordId::Underline},
    {"ulldash", WordKind::Toggle, WordId::Underline},
    {"ulnone", WordKind::Flag, WordId::UnderlineNone},
    {"ulth", WordKind::Toggle, WordId::Underline},
    {"ulthd", WordKind::Toggle, WordId::Underline},
    {"ulthdash", WordKind::Toggle, WordId::Underline},
    {"ulthdashd", WordKind::Toggle, WordId::Underline},
    {"ulthdashdd", WordKind::Toggle, WordId::Underline},
    {"ulthldash", WordKind::Toggle, WordId::Underline},
    {"ululdbwave", WordKind::Toggle, WordId::Underline},
    {"ulw", WordKind::Toggle, WordId::Underline},
    {"ulwave", WordKind::Toggle, WordId::Underline},
    {"userprops", WordKind::Destination, WordId::Skip},
    {"xe", WordKind::Destination, WordId::Skip},
    {"xmlnstbl", WordKind::Destination, WordId::Skip},
    {"zwj", WordKind::Symbol, WordId::Character, U'\u200D'},
    {"zwnj", WordKind::Symbol, WordId::Character, U'\u200C'},
};

constexpr bool ControlWordsSorted() {
  for (std::size_t i = 1; i < std::size(kControlWords); ++i)
    if (!(kControlWords[i - 1].name < kControlWords[i].name)) return false;
  return true;
}
static_assert(ControlWordsSorted(), "kControlWords must be sorted by name");

// The longest word the reader looks up; longer words are read whole and ignored.
inline constexpr std::size_t kMaxControlWordLength = 32;

// Words are looked up through an open-addressing table built at compile time: one hash and
// usually one comparison per word, where a binary search over the names compared eight.
inline constexpr std::size_t kControlWordSlots = 512;  // a power of two, well above the count

constexpr std::uint32_t ControlWordHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

inline constexpr auto kControlWordSlotTable = [] {
  static_assert(std::size(kControlWords) < kControlWordSlots / 2, "the slot table must stay sparse");
  std::array<std::int16_t, kControlWordSlots> slots{};
  slots.fill(-1);
  for (std::size_t i = 0; i < std::size(kControlWords); ++i) {
    std::size_t slot = ControlWordHash(kControlWords[i].name) & (kControlWordSlots - 1);
    while (slots[slot] >= 0) slot = (slot + 1) & (kControlWordSlots - 1);
    slots[slot] = static_cast<std::int16_t>(i);
  }
  return slots;
}();

// Compared here letter by letter: the names are a few letters long, and operator== called
// memcmp for them.
constexpr bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The entry of a word, or nullptr for a word the reader ignores.
constexpr const ControlWord* FindControlWord(std::string_view name) {
  for (std::size_t slot = ControlWordHash(name) & (kControlWordSlots - 1); kControlWordSlotTable[slot] >= 0;
       slot = (slot + 1) & (kControlWordSlots - 1)) {
    const ControlWord& word = kControlWords[kControlWordSlotTable[slot]];
    if (SameName(word.name, name)) return &word;
  }
  return nullptr;
}

constexpr bool EveryControlWordFound() {
  for (const ControlWord& word : kControlWords)
    if (FindControlWord(word.name) != &word) return false;
  return true;
}
static_assert(EveryControlWordFound(), "the slot table must find every word");

}  // namespace pattario::rtf
