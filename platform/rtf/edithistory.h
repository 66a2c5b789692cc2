#pragma once
// The editor's undo history over paragraph snapshots, free of the toolkit: a step holds the
// whole paragraphs an edit changed, before and after; the paragraphs after them are the same
// both times, so taking a step back puts the "before" paragraphs in place of the "after" ones,
// whatever happened inside them (text, attributes, alignment, breaks).
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {

class EditHistory {
 public:
  // Whole paragraphs as they stand at one moment; when they reach the end of the text, also
  // what the last paragraph keeps outside its characters.
  struct Snapshot {
    std::vector<Paragraph> paragraphs;
    std::optional<TFontParams> tailFont;
    TParaAlignment tailAlignment = paLeft;
    bool operator==(const Snapshot&) const = default;
  };
  enum class StepKind { Other, Typing, Deleting };
  struct Selection {
    int start = 0, end = 0;
  };
  // One step: the paragraphs from firstLine on, before and after the change.
  struct Step {
    int firstLine = 0;
    bool toEnd = false;  // the paragraphs reach the end of the text
    Snapshot before, after;
    Selection selectionBefore, selectionAfter;
    // What a following edit continues: typing, where it went on; deleting, the last deletion.
    StepKind kind = StepKind::Other;
    int editStart = 0, editEnd = 0;
    bool wordEnded = false;  // the typing ended with a blank or a break
    std::size_t bytes = 0;   // set by the history
  };
  // Puts `with` in place of `count` paragraphs from `step.firstLine` on (to the end of the
  // text when step.toEnd), then selects `selection`.
  using Apply = std::function<void(const Step& step, std::size_t count, const Snapshot& with,
                                   Selection selection)>;

  static constexpr std::size_t kSteps = 500;
  static constexpr std::size_t kBytes = std::size_t{32} << 20;

  // Records a finished edit; one that changed nothing is not kept. Typing that goes on where
  // it stopped, within one paragraph and until a blank or a break, joins the last step, as does
  // deleting that goes on at the last deletion; anything else starts a step of its own. A new
  // step drops what could be redone.
  void Record(Step step);
  // The next typing or deleting starts a step of its own (the caret was set elsewhere).
  void BreakJoining() { m_joinLast = false; }

  // A step back, or forward again, carried out by `apply`; false when there is none. A step
  // whose `apply` throws stays where it was.
  bool Undo(const Apply& apply);
  bool Redo(const Apply& apply);
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  std::size_t UndoCount() const { return m_undo.size(); }
  std::size_t RedoCount() const { return m_redo.size(); }

  // At most `steps` steps and `bytes` of text in both directions; the oldest steps go first,
  // then the redo steps farthest from the present.
  void SetLimits(std::size_t steps, std::size_t bytes);
  std::size_t Bytes() const { return m_bytes; }
  void Clear();

 private:
  bool Joins(const Step& last, const Step& next) const;
  void Trim();

  std::deque<Step> m_undo;
  std::vector<Step> m_redo;
  std::size_t m_bytes = 0;  // of m_undo and m_redo
  std::size_t m_stepsLimit = kSteps;
  std::size_t m_bytesLimit = kBytes;
  bool m_joinLast = false;  // nothing was undone or done since the last step
};

}  // namespace pattario
