// The main window's print and report commands.
#include <algorithm>
#include <memory>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/progresswindow.h"
#include "platform/gtk/reportpreview.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"

namespace pattario {

namespace {

// Prepares the report over every article (the walk posts a changed record first and leaves the
// table on its last record) and opens its preview; a cancelled preparation opens nothing. The
// pages are kept on disk as they come; a preview that is not modal opens on the first page
// while the rest are prepared, and closes again if the preparation is cancelled or fails.
void PrepareAndPreview(report::Report& report, const report::SaveFormat& richFilter, bool modal,
                       TPattarioF& parent) {
  const std::vector<report::SaveFormat> formats{richFilter, report::kPdfFormat};
  std::shared_ptr<report::PageSpool> pages;
  ReportPreview* shown = nullptr;
  auto stillOpen = [&shown] {
    const std::vector<ReportPreview*> open = ReportPreview::OpenPreviews();
    return shown && std::find(open.begin(), open.end(), shown) != open.end();
  };
  bool done = false;
  try {
    parent.WalkArticles(
        [&] {
          pages = std::make_shared<report::PageSpool>(report.Name);
          done = SpoolWithProgress(report, *pages, &parent, [&](ProgressWindow& progress) {
            if (modal) return;
            if (!shown) {
              shown = ReportPreview::Open(pages, formats, false, &parent, true);
              // The progress window and its "Annulla" stay above the first page.
              progress.set_transient_for(*shown);
              progress.present();
            } else if (stillOpen()) {
              shown->PagesAdded();
            }
          });
        },
        [&] { return !done; });
  } catch (...) {
    if (stillOpen()) shown->hide();
    throw;
  }
  if (!done) {
    if (stillOpen()) shown->hide();
    return;
  }
  if (shown) {
    if (stillOpen()) shown->PagesComplete();
    return;
  }
  ReportPreview::Open(pages, formats, modal, &parent);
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
