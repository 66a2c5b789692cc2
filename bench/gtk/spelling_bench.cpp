// Italian spelling in the editor, as the user meets it: a keystroke in the middle of an article
// of 20 KB until its word is checked and drawn, and an article of 20 or 400 KB loaded until the
// toolkit is idle (the part in view checked at once, the rest in idle slices), each with the
// spelling on and off. Goal: the keystroke's check under 5 ms; a load within the move goals of
// mainwindow_bench (50 ms for 20 KB, 500 ms for 400 KB). Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <optional>
#include <string>

#include "platform/gtk/richmemo.h"
#include "platform/gtk/spellchecking.h"
#include "platform/rtf/rtf.h"
#include "tests/support/benchgtk.h"

namespace pattario {
namespace {

// Tender prose of about `bytes` characters, a misspelt word in every fifth paragraph.
RichText Article(std::size_t bytes) {
  const std::string sentences[] = {
      "L'appaltatore è tenuto a eseguire i lavori a perfetta regola d'arte, secondo le "
      "prescrizioni del capitolato e gli ordini della direzione dei lavori. ",
      "L'importo complessivo dell'appalto è di € 1.250.000,00 più IVA; il pagamento avviene "
      "per stati di avanzamento, perché la stazione appaltante lo richiede. ",
      "Le opere siano collaudate entro sei mesi dall'ultimazione, e la città ne prende "
      "possesso dopo il certificato di collaudo provvisorio. ",
  };
  TFontParams plain{"FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText article;
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    Paragraph p;
    p.Alignment = paJustify;
    std::string text = sentences[i % 3] + sentences[(i + 1) % 3];
    if (i % 5 == 0) text += "Il contratto d'apalto è firmato. ";
    p.Runs = {{"Art. " + std::to_string(i + 1) + " ", bold}, {text, plain}};
    p.BreakFont = plain;
    size += text.size();
    article.Paragraphs.push_back(std::move(p));
  }
  article.Paragraphs.back().BreakFont = RtfDefaultFont();
  return article;
}

void RunUntilIdle() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// The editor as the main window has it, with or without the spelling.
struct Editor : testing::BenchEditor {
  std::optional<SpellChecking> spelling;
  explicit Editor(bool spell) {
    if (spell) {
      spelling.emplace(memo);
      SharedSpeller();  // loaded once for the program, not per keystroke
    }
    RunUntilIdle();
  }
};

void BM_Keystroke(benchmark::State& state) {
  Editor editor(state.range(0) != 0);
  editor.memo.SetRichText(Article(20000));
  RunUntilIdle();
  const int middle = editor.memo.CharCount() / 2;
  Glib::RefPtr<Gtk::TextBuffer> buffer = editor.memo.Buffer();
  bool typing = true;
  for (auto _ : state) {
    buffer->begin_user_action();
    if (typing) {
      editor.memo.SetSelStart(middle);
      buffer->insert_interactive_at_cursor("x", true);
    } else {
      Gtk::TextIter at = buffer->get_iter_at_offset(middle);
      Gtk::TextIter next = at;
      ++next;
      buffer->erase_interactive(at, next, true);
    }
    buffer->end_user_action();
    RunUntilIdle();
    typing = !typing;
  }
  state.SetLabel(state.range(0) ? "spelling on" : "spelling off");
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadUntilIdle(benchmark::State& state) {
  Editor editor(state.range(0) != 0);
  const RichText article = Article(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    editor.memo.SetRichText(article);
    RunUntilIdle();
  }
  state.counters["chars"] = editor.memo.CharCount();
  state.SetLabel(state.range(0) ? "spelling on" : "spelling off");
}
BENCHMARK(BM_LoadUntilIdle)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Args({0, 400000})
    ->Args({1, 400000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  return pattario::testing::RunToolkitBenchmarks(argc, argv, "spelling_bench");
}
