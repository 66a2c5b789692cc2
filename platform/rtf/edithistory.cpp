/*
 * Keeps undo and redo stacks of paragraph snapshots taken before and after an edit. Recording
 * drops the redo stack and either extends the newest step or pushes another; undo and redo hand a
 * snapshot to the caller's callback, then move the step across. One running byte total covers both
 * stacks, so moving a step leaves it unchanged.
 */
#include "platform/rtf/edithistory.h"

#include <utility>

namespace pattario {

namespace {

// An estimate from string sizes, not capacities.
std::size_t BytesOf(const std::vector<Paragraph>& paragraphs) {
  std::size_t bytes = paragraphs.size() * sizeof(Paragraph);
  for (const Paragraph& paragraph : paragraphs) {
    bytes += paragraph.BreakFont.Name.size();
    for (const TextRun& run : paragraph.Runs)
      bytes += sizeof(TextRun) + run.Text.size() + run.Font.Name.size();
  }
  return bytes;
}

std::size_t BytesOf(const EditHistory::Step& step) {
  return BytesOf(step.before.paragraphs) + BytesOf(step.after.paragraphs);
}

}  // namespace

bool EditHistory::Joins(const Step& last, const Step& next) const {
  if (!m_joinLast || next.kind == StepKind::Other || next.kind != last.kind) return false;
  // Both snapshots must cover one paragraph, so an edit that splits or merges paragraphs stays a
  // step of its own.
  if (next.firstLine != last.firstLine || next.toEnd != last.toEnd ||
      last.after.paragraphs.size() != 1 || next.before.paragraphs.size() != 1)
    return false;
  // After typing over 3 to 4, a step starting at 4 joins; one starting at 7 does not.
  if (next.kind == StepKind::Typing) return !last.wordEnded && next.editStart == last.editEnd;
  // Backspace deletes before the last deletion, Delete at its place.
  return next.editEnd == last.editStart || next.editStart == last.editStart;
}

void EditHistory::Record(Step step) {
  // Returns before the redo stack is touched, so an edit without effect leaves redo available.
  if (step.after == step.before) return;  // nothing to take back
  for (const Step& dropped : m_redo) m_bytes -= dropped.bytes;
  m_redo.clear();
  if (!m_undo.empty() && Joins(m_undo.back(), step)) {
    Step& last = m_undo.back();
    m_bytes -= last.bytes;
    // The first edit's "before" stays, so one undo takes back the whole joined series.
    last.after = std::move(step.after);
    last.selectionAfter = step.selectionAfter;
    last.editStart = step.editStart;
    last.editEnd = step.editEnd;
    last.wordEnded = step.wordEnded;
    last.bytes = BytesOf(last);
    m_bytes += last.bytes;
  } else {
    step.bytes = BytesOf(step);
    m_bytes += step.bytes;
    m_undo.push_back(std::move(step));
  }
  m_joinLast = m_undo.back().kind != StepKind::Other;
  Trim();
}

bool EditHistory::Undo(const Apply& apply) {
  if (m_undo.empty()) return false;
  const Step& step = m_undo.back();
  // The callback gets references into the stack, so it must not change this history.
  apply(step, step.after.paragraphs.size(), step.before, step.selectionBefore);
  m_redo.push_back(std::move(m_undo.back()));
  m_undo.pop_back();
  // The next edit starts a new step even where it would continue this one.
  m_joinLast = false;
  return true;
}

bool EditHistory::Redo(const Apply& apply) {
  if (m_redo.empty()) return false;
  const Step& step = m_redo.back();
  apply(step, step.before.paragraphs.size(), step.after, step.selectionAfter);
  m_undo.push_back(std::move(m_redo.back()));
  m_redo.pop_back();
  m_joinLast = false;
  return true;
}

void EditHistory::Trim() {
  // A step larger than the byte limit alone is dropped too, leaving nothing to undo.
  while (!m_undo.empty() && (m_undo.size() + m_redo.size() > m_stepsLimit || m_bytes > m_bytesLimit)) {
    m_bytes -= m_undo.front().bytes;
    m_undo.pop_front();
  }
  while (!m_redo.empty() && (m_redo.size() > m_stepsLimit || m_bytes > m_bytesLimit)) {
    m_bytes -= m_redo.front().bytes;  // the farthest from the present
    m_redo.erase(m_redo.begin());
  }
  if (m_undo.empty()) m_joinLast = false;
}

void EditHistory::SetLimits(std::size_t steps, std::size_t bytes) {
  m_stepsLimit = steps;
  m_bytesLimit = bytes;
  Trim();
}

void EditHistory::Clear() {
  m_undo.clear();
  m_redo.clear();
  m_bytes = 0;
  m_joinLast = false;
}

}  // namespace pattario
