// The readout tables under the view's plots: one table style, and the room
// a table of so many rows takes, which the tabs keep for it whatever it
// shows so that the plots above never move.
//
//   label->setText(READOUT_TABLE + rows + "</table>");
//   area->setFixedHeight(ReadoutTableHeight(label->font(), 1 + traces));
#pragma once

#include <QFont>
#include <QString>
#include <QTextDocument>
#include <cmath>

namespace kiv {

inline const QString READOUT_TABLE = QStringLiteral(
    "<style>td, th { padding: 1px 0px 1px 8px; }</style><table cellspacing=0 cellpadding=1>");

// Header included; each row one line of text.
inline int ReadoutTableHeight(const QFont& font, int rows) {
  QString html = READOUT_TABLE;
  for (int row = 0; row < rows; ++row) html += QStringLiteral("<tr><td>0</td></tr>");
  html += QStringLiteral("</table>");
  QTextDocument document;
  document.setDefaultFont(font);
  document.setHtml(html);
  return static_cast<int>(std::ceil(document.size().height()));
}

}  // namespace kiv
