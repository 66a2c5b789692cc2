#include "platform/gtk/reportpreview.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pattario {

namespace {

// The open previews; each is destroyed once it has been closed, outside its own handlers.
std::vector<std::unique_ptr<ReportPreview>>& Previews() {
  static std::vector<std::unique_ptr<ReportPreview>> previews;
  return previews;
}

void Forget(ReportPreview* preview) {
  auto& previews = Previews();
  auto found = std::find_if(previews.begin(), previews.end(),
                            [preview](const auto& open) { return open.get() == preview; });
  if (found == previews.end()) return;
  std::unique_ptr<ReportPreview> closed = std::move(*found);
  previews.erase(found);
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

void Label(Gtk::ToolButton& button, const char* text) {
  button.set_label(text);
  button.set_tooltip_text(text);
}

}  // namespace

const std::vector<double> ReportPreview::kZoomSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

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
  cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
  cr->clip();
  cr->scale(m_zoom, m_zoom);
  report::PaintPage(*m_page, cr->cobj());
  return true;
}

ReportPreview::ReportPreview(report::PreparedReport pages, std::vector<report::SaveFormat> formats)
    : m_pages(std::move(pages)), m_formats(std::move(formats)) {
  if (m_pages.Pages.empty()) m_pages.Pages.emplace_back();
  set_title("Anteprima" + (m_pages.Title.empty() ? std::string() : " - " + m_pages.Title));

  Label(FirstPageButton, "Prima pagina");
  Label(PriorPageButton, "Pagina precedente");
  Label(NextPageButton, "Pagina successiva");
  Label(LastPageButton, "Ultima pagina");
  Label(ZoomOutButton, "Riduci");
  Label(ZoomInButton, "Ingrandisci");
  Label(PrintButton, "Stampa");
  Label(SaveButton, "Salva");
  Label(CloseButton, "Chiudi");
  PageItem.add(PageLabel);
  ZoomItem.add(ZoomLabel);
  PageLabel.set_padding(8, 0);
  ZoomLabel.set_padding(8, 0);
  ToolBar.set_toolbar_style(Gtk::TOOLBAR_BOTH_HORIZ);
  for (Gtk::ToolItem* item : std::initializer_list<Gtk::ToolItem*>{
           &FirstPageButton, &PriorPageButton, &PageItem, &NextPageButton, &LastPageButton,
           &Separator1, &ZoomOutButton, &ZoomItem, &ZoomInButton, &Separator2, &PrintButton,
           &SaveButton, &CloseButton})
    ToolBar.append(*item);
  for (Gtk::ToolButton* button : {&FirstPageButton, &PriorPageButton, &NextPageButton,
                                  &LastPageButton, &PrintButton, &SaveButton, &CloseButton})
    button->set_is_important(true);

  Backdrop.modify_bg(Gtk::STATE_NORMAL, Gdk::Color("#808080"));
  Centre.set_padding(12, 12, 12, 12);
  Centre.add(Sheet);
  Backdrop.add(Centre);
  Scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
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
  PrintButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::PrintPages));
  SaveButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::SavePages));
  CloseButton.signal_clicked().connect(sigc::mem_fun(*this, &ReportPreview::hide));
  SaveButton.set_sensitive(!m_formats.empty());

  show_all_children();
  Refresh();
}

ReportPreview::~ReportPreview() { m_closeWithParent.disconnect(); }

void ReportPreview::Open(report::PreparedReport pages,
                         const std::vector<report::SaveFormat>& formats, bool modal,
                         Gtk::Window* parent) {
  Previews().push_back(std::make_unique<ReportPreview>(std::move(pages), formats));
  ReportPreview& preview = *Previews().back();
  if (parent) {
    preview.set_transient_for(*parent);
    preview.m_closeWithParent = parent->signal_hide().connect(&ReportPreview::CloseAll);
  }
  // Maximised where a window manager does it; the screen's size where none runs.
  Glib::RefPtr<Gdk::Screen> screen = parent ? parent->get_screen() : Gdk::Screen::get_default();
  preview.set_default_size(screen->get_width(), screen->get_height());
  preview.set_position(Gtk::WIN_POS_CENTER);
  preview.maximize();
  preview.set_modal(modal);
  ReportPreview* closed = &preview;
  preview.signal_hide().connect(
      [closed] { Glib::signal_idle().connect_once([closed] { Forget(closed); }); });
  if (!modal) {
    preview.show();
    return;
  }
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  sigc::connection quit = preview.signal_hide().connect([loop] { loop->quit(); });
  preview.show();
  loop->run();
  quit.disconnect();
}

std::vector<ReportPreview*> ReportPreview::OpenPreviews() {
  std::vector<ReportPreview*> open;
  for (const auto& preview : Previews())
    if (preview->get_visible()) open.push_back(preview.get());
  return open;
}

void ReportPreview::CloseAll() {
  std::vector<std::unique_ptr<ReportPreview>> closing = std::move(Previews());
  Previews().clear();
  for (const auto& preview : closing) preview->hide();
}

void ReportPreview::ShowPage(int index) {
  m_pageIndex = std::clamp(index, 0, PageCount() - 1);
  Refresh();
}

void ReportPreview::SetZoom(double zoom) {
  m_zoom = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
  Refresh();
}

void ReportPreview::ZoomIn() {
  auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom + 1e-9);
  SetZoom(next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void ReportPreview::ZoomOut() {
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
  PageLabel.set_text("Pagina " + std::to_string(m_pageIndex + 1) + " di " +
                     std::to_string(PageCount()));
  ZoomLabel.set_text(std::to_string(static_cast<int>(std::lround(m_zoom * 100))) + "%");
  Sheet.Show(&m_pages.Pages[static_cast<std::size_t>(m_pageIndex)], m_zoom);
}

void ReportPreview::PrintPages() {
  std::optional<PrintDialog::Choice> choice = PrintDialog1.Execute(this);
  if (!choice) return;
  PrintReport(m_pages, *choice, this);
}

void ReportPreview::SavePages() {
  std::optional<SaveChoice> choice =
      m_runSaveDialog ? m_runSaveDialog(*this, m_formats) : RunSaveDialog();
  if (!choice || choice->Path.empty() || choice->Format >= m_formats.size()) return;
  const report::SaveFormat& format = m_formats[choice->Format];
  std::string path = choice->Path;
  if (!EndsWithNoCase(path, format.Extension)) path += format.Extension;
  format.Save(m_pages, path);
}

std::optional<ReportPreview::SaveChoice> ReportPreview::RunSaveDialog() {
  Gtk::FileChooserDialog dialog(*this, "Salva", Gtk::FILE_CHOOSER_ACTION_SAVE);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.set_do_overwrite_confirmation(true);
  std::vector<std::unique_ptr<Gtk::FileFilter>> filters;
  for (const report::SaveFormat& format : m_formats) {
    filters.push_back(std::make_unique<Gtk::FileFilter>());
    filters.back()->set_name(format.DisplayName + " (*" + format.Extension + ")");
    filters.back()->add_pattern("*" + format.Extension);
    dialog.add_filter(*filters.back());
  }
  if (!m_formats.empty())
    dialog.set_current_name((m_pages.Title.empty() ? "report" : m_pages.Title) +
                            m_formats.front().Extension);
  if (dialog.run() != Gtk::RESPONSE_OK) return std::nullopt;
  SaveChoice choice;
  choice.Path = dialog.get_filename();
  const Gtk::FileFilter* chosen = dialog.get_filter();
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (filters[i].get() == chosen) choice.Format = i;
  return choice;
}

}  // namespace pattario
