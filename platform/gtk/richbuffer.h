#pragma once
// RichBuffer: a GtkTextBuffer's text as RichText paragraphs and back. Attributes ride on tags,
// one per attribute value, made once and kept in the buffer's tag table; a paragraph's
// alignment is a tag on its characters, and what the last paragraph keeps outside its
// characters (its alignment while it is empty, its break font) is kept here.
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {

class RichBuffer {
 public:
  explicit RichBuffer(GtkTextBuffer* buffer);

  // GtkTextBuffer also breaks lines at "\r", "\r\n" and U+2029; the editor keeps "\n" only,
  // so that a paragraph break is always one character.
  static bool HasLineSeparator(const char* text, int len);
  static std::string OnlyNewlines(const char* text, int len);
  RichBuffer(const RichBuffer&) = delete;
  RichBuffer& operator=(const RichBuffer&) = delete;

  // The attributes of text that carries no tags.
  TFontParams DefaultAttributes;
  // The alignment of the last paragraph while it is empty (it has no character to tag).
  TParaAlignment TailAlignment = paLeft;
  // The BreakFont of the last paragraph, when the document set held one other than the default.
  std::optional<TFontParams> TailFont;

  enum class TagKind {
    Family,
    Size,
    Bold,
    Italic,
    Underline,
    StrikeOut,
    Color,
    BkColor,
    HiddenBkColor,
    VScript,
    Alignment
  };
  // What the tags on one character say.
  struct CharFormat {
    bool tagged = false;  // carries attribute tags (always a family and a size tag)
    TFontParams font;
    std::optional<TParaAlignment> alignment;
  };

  GtkTextTag* Tag(TagKind kind, std::int64_t value, const std::string& name = {});
  std::vector<GtkTextTag*> TagsFor(const TFontParams& params);
  CharFormat FormatAt(const GtkTextIter& iter) const;
  // The tags in the order gtk_text_iter_get_tags gives them (rising priority).
  CharFormat FormatOf(const std::vector<GtkTextTag*>& tags) const;
  bool IsAttributeTag(GtkTextTag* tag) const;  // one of ours, other than an alignment
  void RemoveAttributeTags(const GtkTextIter& start, const GtkTextIter& end);
  void RemoveAlignmentTags(const GtkTextIter& start, const GtkTextIter& end);

  TParaAlignment LineAlignment(int line) const;
  void AlignParagraphs(int firstLine, int lastLine, TParaAlignment alignment);

  // Lines [firstLine, firstLine + count) as paragraphs; the last line of the buffer gives
  // the last paragraph, with the break font and the alignment it keeps outside its text.
  std::vector<Paragraph> LineParagraphs(int firstLine, int count) const;

  // Paragraphs go in in two steps, so that the caller may take the buffer from its view while
  // the tags are applied: the text first (each paragraph closed by its break except the last
  // one when openEnd: it ends the text), then the tags.
  struct InsertedText {
    struct Piece {
      int end;  // character offset
      std::uint32_t tagSet;
    };
    int offset = 0, end = 0;
    std::vector<std::vector<GtkTextTag*>> tagSets;  // each sorted
    std::vector<Piece> pieces;                      // empty: no text went in
  };
  InsertedText InsertText(int offset, const std::vector<Paragraph>& paragraphs, bool openEnd);
  void ApplyTags(const InsertedText& inserted);

 private:
  struct TagInfo {
    TagKind kind;
    std::string name;        // Family
    std::int64_t value = 0;  // Size, colours, vertical position, alignment
  };

  GtkTextBuffer* m_buffer;
  std::unordered_map<std::string, GtkTextTag*> m_tagsByKey;
  std::unordered_map<GtkTextTag*, TagInfo> m_tagInfo;
  std::vector<GtkTextTag*> m_attributeTags;
  std::vector<GtkTextTag*> m_alignmentTags;
};

}  // namespace pattario
