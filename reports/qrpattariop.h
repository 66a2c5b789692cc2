#pragma once
// The report window TQRPattarioF and its layout StCap, the plain-text report:
// a title, one detail band per article with its caption and testomemo printed as plain text,
// and a footer with the page number. The window is never shown; it holds the layout as data and
// the band events, toolkit-free.
#include "platform/report/report.h"

namespace pattario {

class TQRPattarioF {
 public:
  // articles: the main window's Datasource1 over ZTable1, the record source of the layout and
  // of its events. Not owned; it outlives the window.
  explicit TQRPattarioF(report::RecordSource& articles);
  TQRPattarioF(const TQRPattarioF&) = delete;
  TQRPattarioF& operator=(const TQRPattarioF&) = delete;

  report::Report StCap;
  report::Band* RLBand1;  // title
  report::Band* RLBand2;  // detail
  report::Band* RLBand3;  // footer
  report::Control* RLLabel1;
  report::Control* RLLabel3;
  report::Control* RLDBMemo1;
  report::Control* RLSystemInfo1;

  void StCapBeforePrint(report::Report& Sender, bool& PrintIt);
  void RLBand2BeforePrint(report::Band& Sender, bool& PrintIt);

 private:
  report::RecordSource& m_articles;
};

}  // namespace pattario
