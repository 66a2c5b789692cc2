/*
 * Joins the fixed prefix, number, separator and one-line title: 12, ".  " and "Scavi" give "Art.
 * 12.  Scavi".
 */
#include "reports/caption.h"

#include "prep/oneline.h"

namespace pattario {

std::string ArticleCaption(std::int64_t number, std::string_view separator,
                           std::string_view title) {
  std::string caption = "Art. ";
  caption += std::to_string(number);
  caption += separator;
  caption += prep::OnOneLine(title);
  return caption;
}

}  // namespace pattario
