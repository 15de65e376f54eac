#pragma once
// Small helpers around the library's files: display names, sizes for people, the drag-and-drop formats, the copy
// handed to a drag, and the type of a file from its first bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/models.h"
#include "veltra/core/shared/theme/app_theme.h"

namespace Gtk {
class Widget;
}

namespace veltra::assets_manager {

// The display name for a new or renamed asset: the wanted name less ".<extension>", or, when an existing name
// (less a known extension) is exactly that name or that name, a blank and a number, the name with the smallest free
// number from 1 up.
std::string renameFile(const std::vector<std::string>& existingNames, const std::string& extension,
                       const std::string& wantedName);

// Powers of 1000, no decimals: 999 B, 1 KB, 2 KB (1500), 3 MB (2,500,000); "0 B" below 1.
std::string formatBytes(std::int64_t bytes);

// The height of one line of the style: its size times its line height, times the text scaling (none: 1), rounded up
// to a whole number (a product that misses a whole number only by the doubles' rounding stays that number).
double textStyleHeight(const core::TextStyle& style, std::optional<double> textScale);
// The same with the text scaling of the widget's screen (the desktop's font DPI against 96), none when unset.
double getTextStyleHeight(const Gtk::Widget& context, const core::TextStyle& style);

// The MIME type that drags and uploads use for an extension (any case); none outside the nine known ones.
std::optional<std::string> getFileFormatForExtension(const std::string& extension);

// A name that is one plain file name: no separators, NUL or control characters, not "." or "..", at most 255
// bytes (cut at a character boundary, the extension kept). Empty input gives "file".
std::string sanitizedFileName(const std::string& name);

// A private copy of the file under the display name, in a new "am_drag_" folder of the temporary folder, as a
// file URI; the stored file itself is never handed out. Throws std::system_error when the copy cannot be made.
std::string createDragFileUri(const std::string& sourcePath, const std::string& fileName);

// The whole file; throws std::system_error when it cannot be read.
std::vector<std::uint8_t> getDragFileBytes(const std::string& path);

// Stored paths come from other devices too: only plain names below the base folder are joined to it (no absolute
// path, no "." or ".." part, no NUL).
bool isSafeRelative(const std::string& relative);

// The first bytes of a regular file (fewer for a short file); none when it cannot be opened or is no regular file
// (a FIFO, a device or a folder), never waiting for a writer.
std::optional<std::vector<std::uint8_t>> readHeader(const std::string& path, std::size_t count = 12);

// A MIME type from the signature in the first bytes, else from the path's extension; none when neither knows.
std::optional<std::string> lookupMimeType(const std::string& path, const std::vector<std::uint8_t>& header);
// The first extension, in alphabetical order, of the MIME type; the MIME text itself when none has it.
std::string extensionFromMime(const std::string& mime);
// The asset type that the content shows, or none (SVG content never gives one: it is taken on its name).
std::optional<AssetType> getAssetType(const std::vector<std::uint8_t>& header, const std::string& path);

// Why an SVG file may not be shown or imported: too large, not SVG, a document type or entity declaration, or a
// reference to anything outside the file itself. None when it is fine.
std::optional<std::string> svgContentProblem(const std::string& path, std::int64_t maxBytes = 10 * 1000 * 1000);

}  // namespace veltra::assets_manager
