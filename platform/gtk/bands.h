#pragma once
// Bands of a window that can be made smaller than its initial size.
//
// ShareBox: a vertical stack whose children share its height in the proportions of their heights at the
// window's initial size: at that size each has exactly its own height; made taller or shorter,
// each takes its share of the change, down to a small minimum (views then scroll). The stack
// asks for no more than those minimums, so the window can be made smaller than its initial
// size.
#include <gtkmm.h>

#include <vector>

namespace pattario {

class ShareBox : public Gtk::Container {
 public:
  ShareBox();
  ~ShareBox() override;
  ShareBox(const ShareBox&) = delete;
  ShareBox& operator=(const ShareBox&) = delete;
  // Adds a child below the others, `height` pixels high at the initial size and never less
  // than `minimum` while the stack has room (a negative minimum: a text view's line or two).
  void Append(Gtk::Widget& child, int height, int minimum = -1);

 protected:
  void on_size_request(Gtk::Requisition* requisition) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override { return Gtk::Widget::get_type(); }

 private:
  struct Share {
    Gtk::Widget* Child;
    GtkWidget* Native;  // the toolkit's own, alive while parented here even when the C++ side is going
    int Height;
    int Minimum;
  };
  std::vector<Share> m_shares;
};

// A band's row of controls laid out at their own width or the band's, whichever is wider, and
// asking for no width: a window narrower than the row cuts its right end off rather than
// refusing to shrink. Meant for bands as wide as the window.
class WideRow : public Gtk::Alignment {
 protected:
  void on_size_request(Gtk::Requisition* requisition) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
};

// The heights of stacked children sharing `total` pixels in the proportions of `heights`: at
// their sum each keeps its own; the remainder of the rounding goes to the last; none below its
// minimum while the total allows it.
std::vector<int> ShareHeights(const std::vector<int>& heights, const std::vector<int>& minimums,
                              int total);

}  // namespace pattario
