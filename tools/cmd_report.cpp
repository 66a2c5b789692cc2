// pattario-cli report --layout StCap|Repo|Repo2 (--pdf OUT | --rtf OUT): prepares one of the
// three report layouts over every article, as the print commands do, and saves its pages
// without a display.
#include <iostream>
#include <variant>

#include "platform/report/datasourcerecords.h"
#include "platform/report/export.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

// The window of each layout holds its band events; the one chosen lives through the export.
using LayoutWindow = std::variant<std::monostate, TQRPattarioF, TRepF, TRep2F>;

report::Report& Layout(const std::string& layout, report::RecordSource& articles,
                       LayoutWindow& window) {
  if (layout == "StCap") return window.emplace<TQRPattarioF>(articles).StCap;
  if (layout == "Repo") return window.emplace<TRepF>(articles).Repo;
  if (layout == "Repo2") return window.emplace<TRep2F>(articles).Repo2;
  throw UsageError("layout sconosciuto: " + layout + " (StCap, Repo o Repo2)");
}

int RunReport(const Args& args) {
  const std::string layout = args.Option("--layout");
  const std::string pdf = args.Option("--pdf");
  const std::string rtf = args.Option("--rtf");
  if (!args.positional.empty()) throw UsageError("argomento inatteso: " + args.positional.front());
  if (layout.empty()) throw UsageError("indicare il layout con --layout StCap|Repo|Repo2");
  if (pdf.empty() && rtf.empty()) throw UsageError("indicare il file di uscita con --pdf o --rtf");
  for (const auto& [option, value] : args.options)
    if (option != "--layout" && option != "--pdf" && option != "--rtf")
      throw UsageError("opzione sconosciuta: " + option);

  ArticleStore store(args.db);
  WarnBeforeOutput(store, args);
  report::DataSourceRecords articles(store.Datasource1);
  LayoutWindow window;
  report::PageStream prepared = Layout(layout, articles, window).Stream();
  // The pages are prepared while they are written and dropped once written, so memory stays
  // flat however many articles there are; saving both formats prepares them twice.
  int pages = 0;
  report::PageStream counted(prepared.Title, [&](const report::PageStream::Visitor& write) {
    prepared.ForEach([&](const report::Page& page) {
      pages = page.Number;
      write(page);
    });
  });
  if (!pdf.empty()) report::ExportPdf(counted, pdf);
  if (!rtf.empty()) report::ExportRtf(counted, rtf);
  std::cout << layout << ": " << pages << (pages == 1 ? " pagina" : " pagine") << " di "
            << store.ZTable1.RecordCount() << " articoli";
  if (!pdf.empty()) std::cout << " in \u00ab" << pdf << "\u00bb";
  if (!rtf.empty()) std::cout << (pdf.empty() ? " in" : " e") << " \u00ab" << rtf << "\u00bb";
  std::cout << "\n";
  return 0;
}

const Registrar kReport({
    "report",
    "report --layout StCap|Repo|Repo2 (--pdf OUT | --rtf OUT) [--strict]",
    "prepara un report su tutti gli articoli e ne salva le pagine in PDF o in RTF "
    "(Formato RichText); avvisa degli articoli con numero ripetuto o mancante, titolo o testo "
    "vuoto, e con --strict in tal caso non prepara il report (esce con 1)",
    {"--strict"},
    RunReport,
    {"--layout", "--pdf", "--rtf"},
});

}  // namespace

}  // namespace pattario::cli
