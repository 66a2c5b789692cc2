#pragma once
// The report preview: the prepared pages of a report on screen, one at a time, with paging,
// each page read from where the preparation keeps it when it is shown (one page in memory),
// zoom (steps, whole page, page width), printing (the print dialog first) and saving in the
// offered formats. Keys: PgUp/PgDn, Home/End page; Ctrl with +, =, - and 0 (also on the
// keypad) zoom; Ctrl+P prints; Escape closes.
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/printdialog.h"
#include "platform/gtk/savedialog.h"
#include "platform/gtk/scopedconnection.h"
#include "platform/report/export.h"
#include "platform/report/page.h"
#include "platform/report/pagespool.h"

namespace pattario {

// One page painted at the preview's zoom by report::PaintPage.
class PageView : public Gtk::DrawingArea {
 public:
  void Show(const report::Page* page, double zoom);

 private:
  bool on_expose_event(GdkEventExpose* event) override;

  const report::Page* m_page = nullptr;
  double m_zoom = 1;
};

class ReportPreview : public Gtk::Window {
 public:
  using SaveChoice = pattario::SaveChoice;

  ReportPreview(std::shared_ptr<const report::PageSpool> pages,
                std::vector<report::SaveFormat> formats);
  ReportPreview(const ReportPreview&) = delete;
  ReportPreview& operator=(const ReportPreview&) = delete;

  ~ReportPreview() override;

  // Opens a preview of the pages, maximised and centred. A modal one blocks every other window
  // and returns when it is closed; otherwise it stays open beside parent and this returns it at
  // once. The preview lives until it is closed, or until parent is hidden: the main window
  // closing ends the program. A preview opened with `counting` shows the pages kept so far
  // while more are being prepared (PagesAdded, PagesComplete); printing and saving wait for
  // the last page.
  static ReportPreview* Open(std::shared_ptr<const report::PageSpool> pages,
                             const std::vector<report::SaveFormat>& formats, bool modal,
                             Gtk::Window* parent, bool counting = false);
  // The previews open now, oldest first.
  static std::vector<ReportPreview*> OpenPreviews();
  static void CloseAll();

  Gtk::VBox Layout;
  Gtk::Toolbar ToolBar;
  Gtk::ToolButton FirstPageButton{Gtk::Stock::GOTO_FIRST};
  Gtk::ToolButton PriorPageButton{Gtk::Stock::GO_BACK};
  Gtk::ToolButton NextPageButton{Gtk::Stock::GO_FORWARD};
  Gtk::ToolButton LastPageButton{Gtk::Stock::GOTO_LAST};
  Gtk::ToolItem PageItem;
  Gtk::Label PageLabel;
  Gtk::SeparatorToolItem Separator1;
  Gtk::ToolButton ZoomOutButton{Gtk::Stock::ZOOM_OUT};
  Gtk::ToolItem ZoomItem;
  Gtk::Label ZoomLabel;
  Gtk::ToolButton ZoomInButton{Gtk::Stock::ZOOM_IN};
  Gtk::ToggleToolButton FitPageButton{Gtk::Stock::ZOOM_FIT};
  Gtk::ToggleToolButton FitWidthButton;
  Gtk::Image FitWidthIcon;
  Gtk::SeparatorToolItem Separator2;
  Gtk::ToolButton PrintButton{Gtk::Stock::PRINT};
  Gtk::ToolButton SaveButton{Gtk::Stock::SAVE_AS};
  Gtk::ToolButton CloseButton{Gtk::Stock::CLOSE};
  Gtk::ScrolledWindow Scroller;
  Gtk::EventBox Backdrop;
  Gtk::Alignment Centre{0.5, 0.5, 0, 0};
  PageView Sheet;
  PrintDialog PrintDialog1;

  const report::PageSpool& Pages() const { return *m_pages; }
  const report::Page& ShownPage() const { return m_shown; }
  int PageIndex() const { return m_pageIndex; }  // from 0
  int PageCount() const { return std::max(m_pages->Count(), 1); }
  bool Counting() const { return m_counting; }
  void PagesAdded();  // the count and the paging buttons only: it runs after every page
  void PagesComplete();
  void ShowPage(int index);
  void FirstPage() { ShowPage(0); }
  void PriorPage() { ShowPage(m_pageIndex - 1); }
  void NextPage() { ShowPage(m_pageIndex + 1); }
  void LastPage() { ShowPage(PageCount() - 1); }

  // How the zoom is chosen: by the user, or fitted to the room on screen, again whenever that
  // room changes.
  enum class ZoomFit { None, Page, Width };

  double Zoom() const { return m_zoom; }
  ZoomFit Fit() const { return m_fit; }
  void SetZoom(double zoom);  // kept between kZoomSteps' first and last; ends a fit
  void ZoomIn();
  void ZoomOut();
  void SetFit(ZoomFit fit);
  void FitPage() { SetFit(ZoomFit::Page); }
  void FitWidth() { SetFit(ZoomFit::Width); }
  static const std::vector<double> kZoomSteps;

  // The print command: the print dialog (which offers the page shown), then the chosen pages
  // to the chosen printer.
  void PrintPages();
  // The save command: the save dialog, then the pages in the chosen format. A name without a
  // format's extension gets the chosen one's; a name with one is saved in that format. A
  // failure is reported in a box over the preview.
  void SavePages();
  const std::vector<report::SaveFormat>& Formats() const { return m_formats; }

 private:
  bool on_key_press_event(GdkEventKey* event) override;
  bool HandleKey(const GdkEventKey& event);
  void Refresh();
  std::string PageLabelText() const;
  void ApplyZoom(double zoom);
  std::optional<double> FittedZoom() const;
  void FitToRoom();
  void OnFitToggled(Gtk::ToggleToolButton& button, ZoomFit fit);
  std::optional<SaveChoice> AskWhereToSave();

  std::shared_ptr<const report::PageSpool> m_pages;
  report::Page m_shown;  // page m_pageIndex, read back (a blank page while none is kept)
  int m_shownIndex = -1;
  bool m_counting = false;
  std::vector<report::SaveFormat> m_formats;
  int m_pageIndex = 0;
  double m_zoom = 1;
  ZoomFit m_fit = ZoomFit::None;
  bool m_showingFit = false;  // the fit buttons are being set to the fit, not clicked
  ScopedConnection m_closeWithParent;
};

}  // namespace pattario
