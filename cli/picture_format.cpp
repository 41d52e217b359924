#include "cli/picture_format.h"

#include <algorithm>

namespace kiv {

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string suffix = name.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (suffix == "png") return PictureFormat::kPng;
  if (suffix == "svg") return PictureFormat::kSvg;
  if (suffix == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

}  // namespace kiv
