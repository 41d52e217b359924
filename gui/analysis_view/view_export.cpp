#include "gui/analysis_view/view_export.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "cli/csv_writer.h"
#include "cli/output_file.h"

namespace kiv {
namespace {

constexpr int PDF_RESOLUTION = 72;  // one logical pixel per point

QByteArray CsvField(const QString& text) {
  QByteArray quoted = text.toUtf8();
  quoted.replace("\"", "\"\"");
  return '"' + quoted + '"';
}

QByteArray Number(double value) { return QByteArray::fromStdString(FormatCsvNumber(value)); }

}  // namespace

std::optional<PictureKind> PictureKindOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) return PictureKind::kPng;
  if (suffix == QLatin1String("svg")) return PictureKind::kSvg;
  if (suffix == QLatin1String("pdf")) return PictureKind::kPdf;
  return std::nullopt;
}

QImage RenderImage(QCustomPlot* plot, QSize size, double scale) {
  return plot->toPixmap(size.width(), size.height(), scale).toImage();
}

QByteArray RenderPicture(QCustomPlot* plot, PictureKind kind, QSize size, double scale) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  switch (kind) {
    case PictureKind::kPng:
      RenderImage(plot, size, scale).save(&buffer, "PNG");
      break;
    case PictureKind::kSvg: {
      QSvgGenerator generator;
      generator.setOutputDevice(&buffer);
      generator.setSize(size);
      generator.setViewBox(QRect(QPoint(0, 0), size));
      generator.setTitle(plot->window()->windowTitle());
      QCPPainter painter;
      painter.begin(&generator);
      plot->toPainter(&painter, size.width(), size.height());
      painter.end();
      break;
    }
    case PictureKind::kPdf: {
      QPdfWriter writer(&buffer);
      writer.setResolution(PDF_RESOLUTION);
      writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setTitle(plot->window()->windowTitle());
      writer.setCreator(QStringLiteral("Kiv"));
      QCPPainter painter;
      painter.begin(&writer);
      painter.setMode(QCPPainter::pmVectorized);
      painter.setMode(QCPPainter::pmNoCaching);
      plot->toPainter(&painter, size.width(), size.height());
      painter.end();
      break;
    }
  }
  return bytes;
}

QByteArray TracesCsv(const std::vector<const AnalysisTrace*>& traces) {
  QByteArray csv =
      "file,frequency_hz,attenuation_re,attenuation_im,level_db,phase_deg,group_delay_s\n";
  for (const AnalysisTrace* trace : traces) {
    const QByteArray name = CsvField(trace->Name());
    for (const ResponsePoint& p : trace->sweep) {
      csv += name + ',' + Number(p.frequency_hz) + ',' + Number(p.attenuation.re) + ',' +
             Number(p.attenuation.im) + ',' + Number(p.level_db) + ',' + Number(p.phase_deg) + ',' +
             Number(p.group_delay_s) + '\n';
    }
  }
  return csv;
}

std::optional<QString> WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  // The one writer of every output: temporary file and rename, FIFOs and
  // devices written into, never half a file.
  const std::optional<std::string> error = WriteOutputFile(
      QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
  if (error) return QString::fromStdString(*error);
  return std::nullopt;
}

}  // namespace kiv
