// The picture formats kiv writes, named by the file's extension.
#pragma once

#include <optional>
#include <string>

namespace kiv {

enum class PictureFormat { kPng, kSvg, kPdf };

// The format named by the extension of the path's last component (any
// letter case), or nothing for any other name.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);

}  // namespace kiv
