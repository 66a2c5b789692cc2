// The main window's print and report commands.
#include "app/pattariop.h"
#include "platform/gtk/progresswindow.h"
#include "platform/gtk/reportpreview.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"

namespace pattario {

namespace {

// Prepares the report over every article (the walk posts a changed record first and leaves the
// table on its last record) and opens its preview; a cancelled preparation opens nothing.
void PrepareAndPreview(report::Report& report, const report::SaveFormat& richFilter, bool modal,
                       TPattarioF& parent) {
  std::optional<report::PreparedReport> pages;
  parent.WalkArticles([&] { pages = PrepareWithProgress(report, &parent); }, [&] { return !pages; });
  if (!pages) return;
  ReportPreview::Open(std::move(*pages), {richFilter, report::kPdfFormat}, modal, &parent);
}

}  // namespace

void TPattarioF::BitBtn1Click() {
  if (ConfirmOutput(OutputCommand::Repo)) PrepareAndPreview(RepF->Repo, RLRichFilter1, false, *this);
}

void TPattarioF::BitBtn2Click() {
  if (ConfirmOutput(OutputCommand::StCap)) PrepareAndPreview(QRPattarioF->StCap, RLRichFilter1, true, *this);
}

void TPattarioF::BitBtn3Click() {
  if (ConfirmOutput(OutputCommand::Repo2)) PrepareAndPreview(Rep2F->Repo2, RLRichFilter1, false, *this);
}

void TPattarioF::ToolButton11Click() { PrintDialog1.Execute(this); }

}  // namespace pattario
