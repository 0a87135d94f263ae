#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

// Picture files for the cover and back cards, read by the file's extension.
// JPEG, PNG and JPEG 2000 go straight to their codec libraries; the other
// bitmap formats the open dialog offers go through Qt's image readers; movie
// files give their first frame through a loader the movie layer installs.
namespace kinemo::image {

// Larger pictures are refused before anything is allocated for them: a card
// picture never needs more, and a hostile header must not exhaust memory.
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;
inline constexpr std::int64_t kMaxImageSide = 65'535;
// A decoded picture, counted at 4 bytes a pixel (its largest format), stays within this, as Qt's own
// readers' allocation limit does.
inline constexpr std::int64_t kMaxImageBytes = 256LL * 1024 * 1024;

enum class ImageFileKind
{
    Jpeg,
    Png,
    Jpeg2000,  // JP2 file format (boxes around a codestream)
    J2kStream, // bare JPEG 2000 codestream
    QtReader,  // a format Qt's image readers handle
    Movie,     // first frame through the movie loader
    Unreadable // listed by the open dialog, but nothing here reads it
};

// The kind of a file, chosen from its extension alone (case-insensitive).
// Unknown extensions go to Qt's readers, which look at the content.
ImageFileKind ImageFileKindFromName(const QString& fileName);

// A loaded picture (Format_RGB888, or Format_ARGB32 when it has transparency)
// or, when loading failed, a null image and a reason.
struct ImageLoadResult
{
    QImage image;
    QString error;

    bool ok() const { return !image.isNull(); }
    static ImageLoadResult Failure(const QString& why) { return {QImage(), why}; }
};

// Reads a picture file, the reader chosen by ImageFileKindFromName().
ImageLoadResult LoadImageFile(const QString& fileName);

// The individual readers, for callers that already know the format.
ImageLoadResult LoadJpegFile(const QString& fileName);
ImageLoadResult LoadPngFile(const QString& fileName);
// Tells a JP2 file from a bare codestream by its signature; `kind` decides
// only when the signature is neither.
ImageLoadResult LoadJpeg2000File(const QString& fileName, ImageFileKind kind = ImageFileKind::Jpeg2000);
ImageLoadResult LoadWithQtReader(const QString& fileName);

// The first frame of a movie file (".avi", ".mpg", ".mpeg", ".wmv") comes
// from the installed movie loader: LoadMovieFirstFrame (the movie player)
// unless replaced. An empty function removes it; movie files then fail.
using MovieFrameLoader = std::function<ImageLoadResult(const QString& fileName)>;
void SetMovieFrameLoader(MovieFrameLoader loader);
bool HasMovieFrameLoader();

// Opens the movie with the movie player and returns its frame 0. Indexing a
// movie reads all of it and pumps the event loop meanwhile.
ImageLoadResult LoadMovieFirstFrame(const QString& fileName);

// True when width x height is a size this layer is willing to allocate.
bool ImageSizeAcceptable(std::int64_t width, std::int64_t height);

} // namespace kinemo::image
