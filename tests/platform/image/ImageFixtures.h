#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace kinemo::test {

// A picture whose every pixel is different enough to check orientation and colour.
QImage MakeTestPicture(int width, int height, bool withAlpha = false);

// A new file in a fresh temporary folder.
QString TempFilePath(const QString& name);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// Saves through Qt's writer, in the format the name's extension gives.
QString SaveWithQt(const QImage& image, const QString& name, const char* format = nullptr, int quality = -1);

// Writes an uncompressed 24-bit Targa file (Qt reads Targa but cannot write it).
QString WriteTga(const QImage& image, const QString& name);

// Writes a JPEG 2000 file with OpenJPEG's encoder: JP2 boxes or a bare
// codestream; three components (RGB) or one (grey).
QString WriteJpeg2000(const QImage& rgb, const QString& name, bool codestream, bool grey = false);

// A codestream as cameras write it: luma at full size, both chroma planes at
// half size (sYCC), with no colour-space box to say so.
QString WriteJpeg2000Subsampled(const QImage& rgb, const QString& name);

// Replaces a PNG chunk's data bytes at `offset` and recomputes its CRC, so
// the change passes libpng's checksum test.
void PatchPngChunk(QByteArray& png, const char* chunkType, int offset, const QByteArray& bytes);

// Big-endian helpers for patching headers.
QByteArray BigEndian32(std::uint32_t v);
QByteArray BigEndian16(std::uint16_t v);

// Channel distance between two colours, for lossy formats.
int ColourDistance(QRgb a, QRgb b);

} // namespace kinemo::test
