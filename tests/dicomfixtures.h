#ifndef KESTRIN_TESTS_DICOMFIXTURES_H
#define KESTRIN_TESTS_DICOMFIXTURES_H

// Qt
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include <memory>

// Small DICOM files written by the tests themselves with DCMTK.
namespace fixtures {

// A dataset with the identifying attributes every test file carries: SOP Class and Instance UIDs of a
// Secondary Capture image, Patient's Name "Doe^John", Patient ID "ID42", Modality "OT".
std::unique_ptr<DcmDataset> basicDataset();

// Adds a monochrome image (MONOCHROME2, unsigned): pixel (x, y) of frame f holds (x + y + f) % (maxValue +
// 1), maxValue being 2^bits - 1 (bits 8 or 16).
void addMonochromeImage(DcmDataset &dataset, unsigned rows, unsigned columns, unsigned bits = 16,
                        unsigned frames = 1);

// Adds an 8-bit RGB image (PhotometricInterpretation RGB, planar configuration 0).
// Every pixel is rgb(40, 80, 120) except pixel (0, 0), which gets the given colour.
void addRgbImage(DcmDataset &dataset, unsigned rows, unsigned columns, Uint8 red, Uint8 green, Uint8 blue);

// Replaces the dataset's Pixel Data with one JPEG 2000 fragment of a few bytes, too short to decode: write
// the dataset with EXS_JPEG2000.
void addJpeg2000PixelData(DcmDataset &dataset);

// Replaces the dataset's Pixel Data with an empty offset table and one fragment of the given bytes, in the
// encapsulated transfer syntax xfer: write the dataset with xfer.
void addEncapsulatedPixelData(DcmDataset &dataset, E_TransferSyntax xfer, const QByteArray &fragment);

// Adds a 1-bit monochrome image (Bits Allocated 1, MONOCHROME2): pixel i is bit i % 8 of byte i / 8, set
// where (x / 3 + y) is odd. rows * columns must be a multiple of 16.
void addOneBitImage(DcmDataset &dataset, unsigned rows, unsigned columns);

// Writes the dataset to path: as a DICOM file with meta information, or as a bare dataset. The dataset is
// converted to xfer first (which needs the matching encoder registered for compressed syntaxes).
// Returns the library's condition text; "Normal" on success.
QString writeFile(const QString &path, DcmDataset &dataset, E_TransferSyntax xfer = EXS_LittleEndianExplicit,
                  bool withMetaHeader = true);

// Convenience: basicDataset() written to path.
QString writeBasicFile(const QString &path, E_TransferSyntax xfer = EXS_LittleEndianExplicit);

// Writes basicDataset() to path as a Part 10 file in xfer (implicit or explicit little endian, or deflated
// explicit little endian) with a Content Sequence nested levels deep after it: each item holds the next
// sequence, every sequence and item of undefined length. The nesting is spelled out byte by byte, since the
// library's writer would walk it on the stack. Returns "Normal" on success.
QString writeNestedFile(const QString &path, int levels, E_TransferSyntax xfer = EXS_LittleEndianImplicit);

// Reads a whole file.
QByteArray readAll(const QString &path);

// The SHA-1 of a file's bytes.
QByteArray checksum(const QString &path);

// Every file below folder by its path relative to folder, with the checksum of its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder);

// The output of the dcmdump command-line tool for a file (an independent reader), or an empty text when
// the tool is not installed or fails.
QString dcmdump(const QString &path, const QStringList &extraArguments = {});

} // namespace fixtures

#endif // KESTRIN_TESTS_DICOMFIXTURES_H
