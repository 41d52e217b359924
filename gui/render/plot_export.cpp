#include "gui/render/plot_export.h"

#include <QImage>
#include <QImageWriter>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <QSvgGenerator>

#include "gui/render/image_surface.h"
#include "gui/render/painter_surface.h"

namespace kiv {
namespace {

constexpr const char* PICTURE_TITLE = "Kiv";
// One pixel of the plot is one typographic point on the PDF page, and one
// CSS pixel (1/96 inch) in the SVG's stated size.
constexpr int PDF_DPI = 72;
constexpr int SVG_DPI = 96;

std::string WriteError(const std::string& path, const QString& reason) {
  return "cannot write " + path + ": " + reason.toStdString();
}

std::optional<std::string> WritePng(QSaveFile& file, int width, int height,
                                    const std::function<void(DrawingSurface&)>& draw) {
  ImageSurface surface(width, height);
  draw(surface);
  QImageWriter writer(&file, "png");
  if (!writer.write(surface.Image())) return writer.errorString().toStdString();
  return std::nullopt;
}

// Draws through a PainterSurface on a device already set up for the file.
std::optional<std::string> PaintVector(QPaintDevice& device, int width, int height,
                                       const std::function<void(DrawingSurface&)>& draw) {
  QPainter painter;
  if (!painter.begin(&device)) return std::string("the drawing could not be started");
  {
    PainterSurface surface(painter, width, height);
    draw(surface);
  }  // the surface draws its last polyline here
  if (!painter.end()) return std::string("the drawing could not be finished");
  return std::nullopt;
}

std::optional<std::string> WriteSvg(QSaveFile& file, int width, int height,
                                    const std::function<void(DrawingSurface&)>& draw) {
  QSvgGenerator generator;
  generator.setOutputDevice(&file);
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  generator.setResolution(SVG_DPI);
  generator.setTitle(QString::fromLatin1(PICTURE_TITLE));
  return PaintVector(generator, width, height, draw);
}

std::optional<std::string> WritePdf(QSaveFile& file, int width, int height,
                                    const std::function<void(DrawingSurface&)>& draw) {
  QPdfWriter writer(&file);
  writer.setResolution(PDF_DPI);
  writer.setTitle(QString::fromLatin1(PICTURE_TITLE));
  writer.setCreator(QString::fromLatin1(PICTURE_TITLE));
  // Exact size: a fuzzy match would snap a picture near a paper size to it.
  const QPageSize page(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
  writer.setPageLayout(
      QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  return PaintVector(writer, width, height, draw);
}

}  // namespace

std::optional<std::string> ExportPlot(const std::string& path, int width, int height,
                                      const std::function<void(DrawingSurface&)>& draw) {
  const std::optional<PictureFormat> format = PictureFormatOf(path);
  if (!format) {
    return "cannot write " + path +
           ": unknown picture format (the name must end in .png, .svg or .pdf)";
  }
  if (width <= 0 || height <= 0) return WriteError(path, QStringLiteral("empty picture"));

  // Written to a temporary file beside the target and renamed over it only
  // when complete, so a failed export leaves no partial picture.
  QSaveFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::WriteOnly)) return WriteError(path, file.errorString());

  std::optional<std::string> failure;
  switch (*format) {
    case PictureFormat::kPng:
      failure = WritePng(file, width, height, draw);
      break;
    case PictureFormat::kSvg:
      failure = WriteSvg(file, width, height, draw);
      break;
    case PictureFormat::kPdf:
      failure = WritePdf(file, width, height, draw);
      break;
  }
  if (!failure && file.error() != QFileDevice::NoError) failure = file.errorString().toStdString();
  if (failure) {
    file.cancelWriting();
    return WriteError(path, QString::fromStdString(*failure));
  }
  if (!file.commit()) return WriteError(path, file.errorString());
  return std::nullopt;
}

}  // namespace kiv
