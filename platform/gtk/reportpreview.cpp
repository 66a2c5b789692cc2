/*
 * Shows the prepared pages of a report in a GTK window, one at a time, and owns the open windows
 * in a static list. Paging and zoom commands change the page index, the zoom or the fit and go
 * through Refresh, which sets buttons and labels, reads the page from the spool when another one
 * is wanted and hands it to the sheet. Hiding a window opened by Open queues Forget for the idle
 * loop, which destroys it; CloseAll takes the whole list at once. Printing and saving work from
 * the spool and are refused while pages are still being prepared.
 */
#include "platform/gtk/reportpreview.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

// The open previews; each is destroyed once it has been closed, outside its own handlers.
std::vector<std::unique_ptr<ReportPreview>>& Previews() {
  // The windows live on the heap, so a pointer handed out by Open stays valid while the list
  // grows, until Forget or CloseAll takes that window out.
  static std::vector<std::unique_ptr<ReportPreview>> previews;
  return previews;
}

// Compares addresses and does not follow the pointer: by the time the idle call runs, CloseAll may
// already have destroyed the window, and then nothing is found.
void Forget(ReportPreview* preview) {
  auto& previews = Previews();
  auto found = std::find_if(previews.begin(), previews.end(),
                            [preview](const auto& open) { return open.get() == preview; });
  if (found == previews.end()) return;
  // The window leaves the list before it is destroyed: the local pointer goes at the end of the
  // function, when the list is already consistent again.
  std::unique_ptr<ReportPreview> closed = std::move(*found);
  previews.erase(found);
}

void Label(Gtk::ToolButton& button, const char* text, const char* keys = nullptr) {
  button.set_label(text);
  button.set_tooltip_text(keys ? std::string(text) + " (" + keys + ")" : std::string(text));
}

// Keeps the order of the formats, because the index that comes back from the save dialog is used
// on m_formats too.
std::vector<FileFormat> FileFormats(const std::vector<report::SaveFormat>& formats) {
  std::vector<FileFormat> fileFormats;
  for (const report::SaveFormat& format : formats)
    fileFormats.push_back({format.DisplayName, format.Extension});
  return fileFormats;
}

// The room around the sheet inside the scrolled area: the backdrop's margin on each side.
constexpr int kSheetMargin = 12;

// A sheet with an arrow to both sides: the theme has no icon for fitting the width.
const char* const kFitWidthIcon[] = {
    "24 24 4 1",
    ". c None",
    "# c #555753",
    "w c #FFFFFF",
    "b c #204A87",
    "........................",
    "........................",
    ".....##############.....",
    ".....#wwwwwwwwwwww#.....",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#bbwwwwwwwwbb#...bb",
    "bb...bbwwwwwwwwwwbb...bb",
    "bb..bbwwwwwwwwwwwwbb..bb",
    "bb.bbbbbbbbbbbbbbbbbb.bb",
    "bb.bbbbbbbbbbbbbbbbbb.bb",
    "bb..bbwwwwwwwwwwwwbb..bb",
    "bb...bbwwwwwwwwwwbb...bb",
    "bb...#bbwwwwwwwwbb#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    "bb...#wwwwwwwwwwww#...bb",
    ".....#wwwwwwwwwwww#.....",
    ".....##############.....",
    "........................",
    "........................",
};

}  // namespace

// Must stay in ascending order: ZoomIn and ZoomOut search it by halves, and its two ends are the
// limits ApplyZoom clamps to.
const std::vector<double> ReportPreview::kZoomSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

// Keeps the pointer, not a copy, so the page must live as long as it is shown. The size is rounded
// up so that no fraction of the sheet is cut off: a width of 595 at zoom 1.25 is 743.75 and asks
// for 744 pixels.
void PageView::Show(const report::Page* page, double zoom) {
  m_page = page;
  m_zoom = zoom;
  if (m_page)
    set_size_request(static_cast<int>(std::ceil(m_page->Width * m_zoom)),
                     static_cast<int>(std::ceil(m_page->Height * m_zoom)));
  queue_draw();
}

bool PageView::on_expose_event(GdkEventExpose* event) {
  if (!m_page) return true;
  Cairo::RefPtr<Cairo::Context> cr = get_window()->create_cairo_context();
  // The exposed area is in window pixels, so the clip is set before the scale; after it the same
  // numbers would be multiplied by the zoom.
  cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
  cr->clip();
  cr->scale(m_zoom, m_zoom);
  report::PaintPage(*m_page, cr->cobj());
  return true;
}

// Builds the window without showing it. The pages must not be null, since the title and the first
// page are read here. Counting is still off at this point; Open turns it on afterwards.
ReportPreview::ReportPreview(std::shared_ptr<const report::PageSpool> pages,
                             std::vector<report::SaveFormat> formats)
    : m_pages(std::move(pages)), m_formats(std::move(formats)) {
  set_title("Anteprima" + (m_pages->Title().empty() ? std::string() : " - " + m_pages->Title()));

  Label(FirstPageButton, "Prima pagina", "Inizio");
  Label(PriorPageButton, "Pagina precedente", "PagSu");
  Label(NextPageButton, "Pagina successiva", "PagGi\u00f9");
  Label(LastPageButton, "Ultima pagina", "Fine");
  Label(ZoomOutButton, "Riduci", "Ctrl+-");
  Label(ZoomInButton, "Ingrandisci", "Ctrl++");
  Label(FitPageButton, "Pagina intera");
  Label(FitWidthButton, "Larghezza pagina");
  Label(PrintButton, "Stampa", "Ctrl+P");
  Label(SaveButton, "Salva");
  Label(CloseButton, "Chiudi", "Esc");
  ZoomItem.set_tooltip_text("Ctrl+0: 100%");
  FitWidthIcon.set(Gdk::Pixbuf::create_from_xpm_data(kFitWidthIcon));
  FitWidthButton.set_icon_widget(FitWidthIcon);
  PageItem.add(PageLabel);
  ZoomItem.add(ZoomLabel);
  PageLabel.set_padding(8, 0);
  ZoomLabel.set_padding(8, 0);
  ToolBar.set_toolbar_style(Gtk::TOOLBAR_BOTH_HORIZ);
  for (Gtk::ToolItem* item : std::initializer_list<Gtk::ToolItem*>{
           &FirstPageButton, &PriorPageButton, &PageItem, &NextPageButton, &LastPageButton,
           &Separator1, &ZoomOutButton, &ZoomItem, &ZoomInButton, &FitPageButton, &FitWidthButton,
           &Separator2, &PrintButton, &SaveButton, &CloseButton})
    ToolBar.append(*item);
  // In this toolbar style a button shows its text beside the icon when it is marked important; the
  // zoom and fit buttons stay bare icons and rely on their tooltips.
  for (Gtk::ToolButton* button : {&FirstPageButton, &PriorPageButton, &NextPageButton,
                                  &LastPageButton, &PrintButton, &SaveButton, &CloseButton})
    button->set_is_important(true);

  // An event box has a window of its own to paint the grey on; the alignment inside it has none.
  Backdrop.modify_bg(Gtk::STATE_NORMAL, Gdk::Color("#808080"));
  Centre.set_padding(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin);
  Centre.add(Sheet);
  Backdrop.add(Centre);
  Scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  // The event box cannot scroll by itself, so gtkmm puts a viewport in between; FittedZoom reads
  // that viewport's border thickness through get_child.
  Scroller.add(Backdrop);
  Layout.pack_start(ToolBar, Gtk::PACK_SHRINK);
  Layout.pack_start(Scroller, Gtk::PACK_EXPAND_WIDGET);
  add(Layout);

  FirstPageButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::FirstPage));
  PriorPageButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::PriorPage));
  NextPageButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::NextPage));
  LastPageButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::LastPage));
  ZoomOutButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::ZoomOut));
  ZoomInButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::ZoomIn));
  // These two signals fire on a click and also when Refresh sets the button; OnFitToggled tells
  // the cases apart by m_showingFit.
  FitPageButton.signal_toggled().connect([this] { OnFitToggled(FitPageButton, ZoomFit::Page); });
  FitWidthButton.signal_toggled().connect([this] { OnFitToggled(FitWidthButton, ZoomFit::Width); });
  // A fitted zoom follows the room on screen: maximising, resizing.
  Scroller.signal_size_allocate().connect([this](Gtk::Allocation&) {
    // Fitting changes the sheet's size request, which must not happen in the middle of an
    // allocation, so it waits until the main loop is idle.
    if (m_fit != ZoomFit::None)
      Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ReportPreview::FitToRoom));
  });
  PrintButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::PrintPages));
  SaveButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::SavePages));
  CloseButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::hide));
  SaveButton.set_sensitive(!m_formats.empty());

  show_all_children();
  Refresh();
}

ReportPreview::~ReportPreview() = default;

ReportPreview* ReportPreview::Open(std::shared_ptr<const report::PageSpool> pages,
                                   const std::vector<report::SaveFormat>& formats, bool modal,
                                   Gtk::Window* parent, bool counting) {
  Previews().push_back(std::make_unique<ReportPreview>(std::move(pages), formats));
  ReportPreview& preview = *Previews().back();
  // The constructor has already refreshed with counting off, so a second Refresh is needed to grey
  // out printing and saving and to mark the page count as unfinished.
  preview.m_counting = counting;
  preview.Refresh();
  if (parent) {
    preview.set_transient_for(*parent);
    // Hiding the parent closes all open previews, not just this one.
    preview.m_closeWithParent = parent->signal_hide().connect(&ReportPreview::CloseAll);
  }
  // Maximised where a window manager does it; the screen's size where none runs.
  Glib::RefPtr<Gdk::Screen> screen = parent ? parent->get_screen() : Gdk::Screen::get_default();
  preview.set_default_size(screen->get_width(), screen->get_height());
  preview.set_position(Gtk::WIN_POS_CENTER);
  preview.maximize();
  preview.set_modal(modal);
  // The window must not be destroyed inside its own hide signal, so the handler just queues Forget
  // with the address.
  ReportPreview* closed = &preview;
  preview.signal_hide().connect(
      [closed] { Glib::signal_idle().connect_once([closed] { Forget(closed); }); });
  if (!modal) {
    preview.show();
    return &preview;
  }
  // A modal preview runs a nested main loop until the window is hidden. The quitting handler is
  // connected before the window is shown, or an early close would leave the loop running. The
  // answer is null because the window may be gone by then.
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  const ScopedConnection quit = preview.signal_hide().connect([loop] { loop->quit(); });
  preview.show();
  loop->run();
  return nullptr;
}

// With page 3 of 3 shown the index is 2; a fourth page makes 2 < 3 true and the two forward
// buttons wake up. The backward buttons depend on the index alone and need no update.
void ReportPreview::PagesAdded() {
  const bool more = m_pageIndex < PageCount() - 1;
  NextPageButton.set_sensitive(more);
  LastPageButton.set_sensitive(more);
  PageLabel.set_text(PageLabelText());
}

void ReportPreview::PagesComplete() {
  m_counting = false;
  Refresh();
}

// A closed preview stays in the list until the idle loop reaches Forget, so hidden ones are left
// out.
std::vector<ReportPreview*> ReportPreview::OpenPreviews() {
  std::vector<ReportPreview*> open;
  for (const auto& preview : Previews())
    if (preview->get_visible()) open.push_back(preview.get());
  return open;
}

void ReportPreview::CloseAll() {
  // The list is emptied before the windows are hidden, so the Forget calls queued by hiding find
  // nothing to destroy a second time. The windows themselves go when this local list does.
  std::vector<std::unique_ptr<ReportPreview>> closing = std::move(Previews());
  Previews().clear();
  for (const auto& preview : closing) preview->hide();
}

void ReportPreview::ShowPage(int index) {
  const int shown = m_pageIndex;
  // The neighbouring-page commands rely on this clamp: PriorPage on the first page passes -1 and
  // gets 0, NextPage on the last of 5 passes 5 and gets 4. PageCount is at least 1, so the range
  // is valid for an empty report too.
  m_pageIndex = std::clamp(index, 0, PageCount() - 1);
  Refresh();
  // Another page is read from its top.
  if (m_pageIndex != shown) {
    Gtk::Adjustment* vertical = Scroller.get_vadjustment();
    vertical->set_value(vertical->get_lower());
  }
}

void ReportPreview::SetZoom(double zoom) {
  // Cleared before ApplyZoom, whose Refresh draws the fit buttons from it.
  m_fit = ZoomFit::None;
  ApplyZoom(zoom);
}

// Leaves m_fit alone, so a fitted zoom passes through here without ending the fit. The limits hold
// for it too: a fit that comes out at 5.2 is shown at 4.
void ReportPreview::ApplyZoom(double zoom) {
  m_zoom = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
  Refresh();
}

void ReportPreview::SetFit(ZoomFit fit) {
  m_fit = fit;
  if (std::optional<double> zoom = FittedZoom())
    ApplyZoom(*zoom);
  else
    Refresh();  // fitted once the window has its size
}

// Runs from the idle loop, so the fit may have been ended since the call was queued.
void ReportPreview::FitToRoom() {
  if (m_fit == ZoomFit::None) return;
  std::optional<double> zoom = FittedZoom();
  // A new sheet size can bring another allocation, which queues this again; a zoom that already
  // matches is left as it is and the chain stops there.
  if (zoom && std::abs(*zoom - m_zoom) > 1e-6) ApplyZoom(*zoom);
}

// The zoom at which the page fills the scrolled area's width (and height, for the whole page)
// without scrolling that way; nothing before the area has a size.
std::optional<double> ReportPreview::FittedZoom() const {
  if (m_fit == ZoomFit::None) return std::nullopt;
  // Measures the whole scrolled window, not the viewport, so the result does not depend on whether
  // a scroll bar happens to be visible now.
  const Gtk::Allocation room = Scroller.get_allocation();
  // GTK gives a widget that has not been laid out yet a size of 1 by 1.
  if (room.get_width() <= 1 || room.get_height() <= 1) return std::nullopt;
  // With no border and a viewport thickness of 2 the frame takes 2 * 12 + 2 * 2 = 28 pixels, so a
  // room 1000 wide leaves 1000 - 28 - 1 = 971 for the sheet.
  int frameWidth = 2 * (kSheetMargin + static_cast<int>(Scroller.get_border_width()));
  int frameHeight = frameWidth;
  if (const Gtk::Widget* viewport = Scroller.get_child()) {
    frameWidth += 2 * viewport->get_style()->get_xthickness();
    frameHeight += 2 * viewport->get_style()->get_ythickness();
  }
  // One pixel to spare: the sheet's size is rounded up.
  const double width = room.get_width() - frameWidth - 1;
  const double height = room.get_height() - frameHeight - 1;
  const report::Page& page = m_shown;
  if (width <= 0 || height <= 0 || page.Width <= 0 || page.Height <= 0) return std::nullopt;
  double zoom = width / page.Width;
  // The smaller ratio lets both sides fit: 971 / 600 = 1.618 across and 671 / 800 = 0.839 down
  // give 0.839.
  if (m_fit == ZoomFit::Page) return std::min(zoom, height / page.Height);
  if (page.Height * zoom > height) {
    // The page runs below the fold: the vertical scroll bar takes its width.
    int spacing = 0;
    gtk_widget_style_get(GTK_WIDGET(Scroller.gobj()), "scrollbar-spacing", &spacing, nullptr);
    int scrollbar = 0;
    if (const Gtk::Widget* bar = Scroller.get_vscrollbar()) {
      GtkRequisition request{};
      gtk_widget_size_request(GTK_WIDGET(const_cast<GtkWidget*>(bar->gobj())), &request);
      scrollbar = request.width;
    }
    // With a bar of 15 and a spacing of 3, the width of 971 shrinks to 953, and a page 600 wide
    // gets 1.588 instead of 1.618.
    zoom = (width - scrollbar - spacing) / page.Width;
  }
  return zoom;
}

// Going from one fit to the other arrives here once as a click; the Refresh that follows releases
// the other button under m_showingFit, and that signal is ignored.
void ReportPreview::OnFitToggled(Gtk::ToggleToolButton& button, ZoomFit fit) {
  if (m_showingFit) return;
  if (button.get_active())
    SetFit(fit);
  else if (m_fit == fit)
    SetFit(ZoomFit::None);  // the zoom stays where the fit put it
}

void ReportPreview::ZoomIn() {
  // The first step above the present zoom, which may lie between steps after a fit: 1.618 goes to
  // 2, and 1 goes to 1.25. The small addend keeps a rounding error from finding the same step
  // again.
  auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom + 1e-9);
  SetZoom(next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void ReportPreview::ZoomOut() {
  // Finds the first step not below the zoom and takes the one before it: 1.618 finds 2 and gives
  // 1.5, while 1.5 finds itself and gives 1.25.
  auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom - 1e-9);
  SetZoom(next == kZoomSteps.begin() ? kZoomSteps.front() : *std::prev(next));
}

void ReportPreview::Refresh() {
  const int last = PageCount() - 1;
  FirstPageButton.set_sensitive(m_pageIndex > 0);
  PriorPageButton.set_sensitive(m_pageIndex > 0);
  NextPageButton.set_sensitive(m_pageIndex < last);
  LastPageButton.set_sensitive(m_pageIndex < last);
  ZoomOutButton.set_sensitive(m_zoom > kZoomSteps.front());
  ZoomInButton.set_sensitive(m_zoom < kZoomSteps.back());
  // Setting a button that changes state emits its toggled signal at once; without the flag that
  // would call SetFit from inside this Refresh.
  m_showingFit = true;
  FitPageButton.set_active(m_fit == ZoomFit::Page);
  FitWidthButton.set_active(m_fit == ZoomFit::Width);
  m_showingFit = false;
  PrintButton.set_sensitive(!m_counting);
  SaveButton.set_sensitive(!m_counting && !m_formats.empty());
  PageLabel.set_text(PageLabelText());
  ZoomLabel.set_text(std::to_string(static_cast<int>(std::lround(m_zoom * 100))) + "%");
  // Only the page shown is held; another is read back when it is asked for.
  if (m_shownIndex != m_pageIndex) {
    // This fails just when the spool is still empty, because the index is kept below PageCount.
    // m_shownIndex then stays as it was, so the first page is read by a later Refresh once it
    // exists.
    if (m_pageIndex < m_pages->Count()) {
      try {
        m_shown = m_pages->Load(m_pageIndex);
      } catch (const std::exception& e) {
        m_shown = report::Page{};
        ShowErrorBox(std::string("Impossibile mostrare la pagina.\n\n") + e.what(), this);
      }
      // Noted after a failed read as well, so zooming the blank sheet does not bring the error box
      // back; going to another page and returning tries again.
      m_shownIndex = m_pageIndex;
    } else {
      m_shown = report::Page{};  // a report of no page shows one blank sheet
    }
  }
  Sheet.Show(&m_shown, m_zoom);
}

std::string ReportPreview::PageLabelText() const {
  return "Pagina " + std::to_string(m_pageIndex + 1) + " di " + std::to_string(PageCount()) +
         (m_counting ? "…" : "");
}

// The preview's keys are handled before the focused widget sees them, so Home or Page Down turns
// pages wherever the focus is.
bool ReportPreview::on_key_press_event(GdkEventKey* event) {
  if (HandleKey(*event)) return true;
  return Gtk::Window::on_key_press_event(event);
}

bool ReportPreview::HandleKey(const GdkEventKey& event) {
  // The mask drops Caps Lock and Num Lock, which would otherwise make a plain key look modified.
  const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == 0) {
    switch (event.keyval) {
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        PriorPage();
        return true;
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        NextPage();
        return true;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
        FirstPage();
        return true;
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        LastPage();
        return true;
      case GDK_KEY_Escape:
        hide();
        return true;
      default:
        return false;
    }
  }
  // Shift may be needed to reach "+" on the keyboard.
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return false;
  switch (event.keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      ZoomIn();
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      ZoomOut();
      return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // This is what the keypad's 0 key sends with Num Lock off.
    case GDK_KEY_KP_Insert:
      SetZoom(1);
      return true;
    case GDK_KEY_p:
    case GDK_KEY_P:
      // The test above lets Shift through for the sake of "+"; Ctrl+Shift+P is not taken as
      // printing and goes on to the window.
      if (modifiers != GDK_CONTROL_MASK) return false;
      PrintPages();
      return true;
    default:
      return false;
  }
}

// The counting test is repeated here because Ctrl+P does not pass through the greyed button.
void ReportPreview::PrintPages() {
  if (m_counting) return;
  std::optional<PrintDialog::Choice> choice = PrintDialog1.Execute(this, m_pageIndex);
  if (!choice) return;
  PrintReport(*m_pages, *choice, this);
}

void ReportPreview::SavePages() {
  if (m_counting) return;
  std::optional<SaveChoice> choice = AskWhereToSave();
  // The index is checked before it is used on m_formats; with no formats at all, no index passes.
  if (!choice || choice->Path.empty() || choice->Format >= m_formats.size()) return;
  const SaveChoice target = ResolveSaveName(choice->Path, FileFormats(m_formats), choice->Format);
  try {
    // Uses the format settled together with the name, which may differ from the one picked in the
    // dialog.
    m_formats[target.Format].Save(m_pages->Stream(), target.Path);
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("Impossibile salvare il report.\n\n") + e.what(), this);
  }
}

std::optional<ReportPreview::SaveChoice> ReportPreview::AskWhereToSave() {
  return RunSaveDialog(this, "Salva il report", m_pages->Title().empty() ? "report" : m_pages->Title(),
                       FileFormats(m_formats));
}

}  // namespace pattario
