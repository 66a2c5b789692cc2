// pattario-cli report --layout StCap|Repo|Repo2 (--pdf OUT | --rtf OUT): prepares one of the
// three report layouts over every article, as the print commands do, and saves its pages
// without a display.
#include <iostream>
#include <optional>

#include "platform/report/datasourcerecords.h"
#include "platform/report/export.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

report::PreparedReport Prepare(const std::string& layout, report::RecordSource& articles) {
  std::optional<report::PreparedReport> prepared;
  if (layout == "StCap") {
    TQRPattarioF window(articles);
    prepared = window.StCap.Prepare();
  } else if (layout == "Repo") {
    TRepF window(articles);
    prepared = window.Repo.Prepare();
  } else if (layout == "Repo2") {
    TRep2F window(articles);
    prepared = window.Repo2.Prepare();
  } else {
    throw UsageError("layout sconosciuto: " + layout + " (StCap, Repo o Repo2)");
  }
  if (!prepared) throw std::runtime_error("il report " + layout + " non è stato preparato");
  return std::move(*prepared);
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
  report::DataSourceRecords articles(store.Datasource1);
  report::PreparedReport prepared = Prepare(layout, articles);
  if (!pdf.empty()) report::ExportPdf(prepared, pdf);
  if (!rtf.empty()) report::ExportRtf(prepared, rtf);
  std::cout << layout << ": " << prepared.Pages.size()
            << (prepared.Pages.size() == 1 ? " pagina" : " pagine") << " di "
            << store.ZTable1.RecordCount() << " articoli";
  if (!pdf.empty()) std::cout << " in \u00ab" << pdf << "\u00bb";
  if (!rtf.empty()) std::cout << (pdf.empty() ? " in" : " e") << " \u00ab" << rtf << "\u00bb";
  std::cout << "\n";
  return 0;
}

const Registrar kReport({
    "report",
    "report --layout StCap|Repo|Repo2 (--pdf OUT | --rtf OUT)",
    "prepara un report su tutti gli articoli e ne salva le pagine in PDF o in RTF "
    "(Formato RichText)",
    {},
    RunReport,
});

}  // namespace

}  // namespace pattario::cli
