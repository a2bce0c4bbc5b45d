/*
 * Builds small DICOM datasets and files for tests and reads results back. basicDataset gives the
 * identifying attributes, the add functions put pixel data of one kind onto such a dataset, and
 * writeFile saves it in a chosen transfer syntax, with or without a meta header, returning DCMTK's
 * condition text, "Normal" on success. writeNestedFile splices raw sequence bytes after such a
 * file to reach a chosen nesting depth. The reading helpers let a test compare files by bytes, by
 * SHA-1 over a whole tree, or by dcmdump's text.
 */
#include "tests/dicomfixtures.h"

// Qt
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <vector>

namespace fixtures {

std::unique_ptr<DcmDataset> basicDataset()
{
    auto dataset = std::make_unique<DcmDataset>();
    // One buffer serves every generated UID; each is inserted before the buffer is reused for the
    // next.
    char uid[100];
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    // New UIDs on each call, so two datasets from basicDataset differ in their instance, study and
    // series UIDs.
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    dataset->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    dataset->putAndInsertString(DCM_SeriesInstanceUID,
                                dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    dataset->putAndInsertString(DCM_PatientName, "Doe^John");
    dataset->putAndInsertString(DCM_PatientID, "ID42");
    dataset->putAndInsertString(DCM_Modality, "OT");
    return dataset;
}

namespace {

// The image pixel attributes of an unsigned image whose samples use all the bits allocated.
void putImageShape(DcmDataset &dataset, const char *photometric, unsigned samples, unsigned rows,
                   unsigned columns, unsigned bits)
{
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
    dataset.putAndInsertString(DCM_PhotometricInterpretation, photometric);
    // Planar configuration 0 keeps the samples of each pixel together, the layout addRgbImage
    // fills.
    if (samples > 1)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(rows));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(columns));
    dataset.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    dataset.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(bits));
    // Bits stored equal bits allocated and the high bit is the top one, e.g. 16 bits gives high
    // bit 15.
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bits - 1));
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
}

} // namespace

void addMonochromeImage(DcmDataset &dataset, unsigned rows, unsigned columns, unsigned bits, unsigned frames)
{
    // The largest sample value, e.g. 4095 for 12 bits and 255 for 8.
    const unsigned maxValue = (1u << bits) - 1;
    putImageShape(dataset, "MONOCHROME2", 1, rows, columns, bits);
    // A single frame leaves Number of Frames absent.
    if (frames > 1)
        dataset.putAndInsertString(DCM_NumberOfFrames, QByteArray::number(frames).constData());
    // Samples over all frames, e.g. 4 rows, 4 columns, 1 frame gives 16.
    const size_t count = size_t(rows) * columns * frames;
    // Exactly 8 bits goes into a byte array; any other width is stored as 16-bit words.
    if (bits == 8) {
        std::vector<Uint8> pixels(count);
        size_t i = 0;
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < rows; ++y)
                for (unsigned x = 0; x < columns; ++x)
                    pixels[i++] = static_cast<Uint8>((x + y + f) % (maxValue + 1));
        dataset.putAndInsertUint8Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(count));
    } else {
        std::vector<Uint16> pixels(count);
        size_t i = 0;
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < rows; ++y)
                for (unsigned x = 0; x < columns; ++x)
                    pixels[i++] = static_cast<Uint16>((x + y + f) % (maxValue + 1));
        dataset.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(count));
    }
}

void addRgbImage(DcmDataset &dataset, unsigned rows, unsigned columns, Uint8 red, Uint8 green, Uint8 blue)
{
    putImageShape(dataset, "RGB", 3, rows, columns, 8);
    std::vector<Uint8> pixels(size_t(rows) * columns * 3);
    // Every pixel gets the fixed colour 40, 80, 120, then only the top-left pixel is given the
    // requested red, green and blue.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 40;
        pixels[i + 1] = 80;
        pixels[i + 2] = 120;
    }
    // With zero rows or columns there is no first pixel to set.
    if (!pixels.empty()) {
        pixels[0] = red;
        pixels[1] = green;
        pixels[2] = blue;
    }
    dataset.putAndInsertUint8Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
}

void addJpeg2000PixelData(DcmDataset &dataset)
{
    addEncapsulatedPixelData(dataset, EXS_JPEG2000, QByteArray::fromHex("ff4fff5100000000"));
}

void addEncapsulatedPixelData(DcmDataset &dataset, E_TransferSyntax xfer, const QByteArray &bytes)
{
    auto *pixelData = new DcmPixelData(DCM_PixelData);
    auto *sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The first item of an encapsulated pixel sequence is the basic offset table, left empty here;
    // the one fragment after it carries all of bytes.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // empty offset table
    auto *fragment = new DcmPixelItem(DCM_PixelItemTag);
    fragment->putUint8Array(reinterpret_cast<const Uint8 *>(bytes.constData()), Uint32(bytes.size()));
    sequence->insert(fragment);
    // The sequence is set as the pixel data's form in xfer, so the element holds encapsulated data
    // only.
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    // OFTrue replaces pixel data already in the dataset.
    dataset.insert(pixelData, OFTrue);
}

void addOneBitImage(DcmDataset &dataset, unsigned rows, unsigned columns)
{
    putImageShape(dataset, "MONOCHROME2", 1, rows, columns, 1);
    // Eight pixels a byte, e.g. 8 rows and 8 columns give 8 bytes.
    std::vector<Uint8> bits(size_t(rows) * columns / 8, 0);
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x)
            if ((x / 3 + y) % 2) {
                const size_t i = size_t(y) * columns + x;
                // Lowest bit first: pixel 10 goes to bit 2 of byte 1.
                bits[i / 8] |= Uint8(1u << (i % 8));
            }
    dataset.putAndInsertUint8Array(DCM_PixelData, bits.data(), static_cast<unsigned long>(bits.size()));
}

QString writeFile(const QString &path, DcmDataset &dataset, E_TransferSyntax xfer, bool withMetaHeader)
{
    // Pixel data is brought into xfer's representation first; if that fails, nothing is written
    // and its condition text is returned.
    OFCondition status = dataset.chooseRepresentation(xfer, nullptr);
    if (status.good()) {
        if (withMetaHeader) {
            DcmFileFormat fileFormat(&dataset);
            status = fileFormat.saveFile(OFFilename(QFile::encodeName(path).constData()), xfer);
        } else {
            // Without a meta header only the dataset is written: no preamble, no "DICM" and no
            // group 0002.
            status = dataset.saveFile(OFFilename(QFile::encodeName(path).constData()), xfer);
        }
    }
    // Callers test for success by comparing this text with "Normal".
    return QString::fromUtf8(status.text());
}

QString writeBasicFile(const QString &path, E_TransferSyntax xfer)
{
    auto dataset = basicDataset();
    return writeFile(path, *dataset, xfer);
}

// Writes a file whose last element is a sequence nested levels deep, one item per level, built
// from raw bytes and not through the library.
QString writeNestedFile(const QString &path, int levels, E_TransferSyntax xfer)
{
    const bool implicitVr = xfer == EXS_LittleEndianImplicit;
    // The directory and both scratch files go away when the function returns.
    const QTemporaryDir dir;
    const QString head = dir.filePath("head.dcm");
    const QString body = dir.filePath("body.dcm");
    auto dataset = basicDataset();
    // head gives the preamble and meta group in xfer; body gives the dataset alone, uncompressed,
    // in the VR form that xfer's dataset encoding uses.
    QString status = writeFile(head, *dataset, xfer);
    if (status == "Normal")
        status = writeFile(body, *dataset, implicitVr ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit,
                           false);
    if (status != "Normal")
        return status;

    // Preamble, "DICM", then the meta group, whose length is the value of its first element.
    const QByteArray headBytes = readAll(head);
    // 128 preamble bytes plus "DICM" make 132; the first meta element takes 4 tag, 2 VR and 2
    // length bytes before its 4-byte value, 12 in all. E.g. a group length of 200 gives a metaEnd
    // of 344.
    const int metaEnd = 132 + 12 + int(qFromLittleEndian<quint32>(headBytes.constData() + 132 + 8));
    // Tag, then for explicit VR the two VR characters and two zero bytes, then a 32-bit length;
    // without a VR this is the implicit form.
    const auto header = [](quint16 group, quint16 element, const char *vr, quint32 length) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << group << element;
        if (vr) {
            out.writeRawData(vr, 2);
            out << quint16(0);
        }
        out << length;
        return bytes;
    };
    // A sequence of undefined length opening an item of undefined length; repeated, each item
    // holds the next sequence. basicDataset stops at group 0020, so this group-0040 tag keeps the
    // tags ascending.
    const QByteArray open = header(0x0040, 0xa730, implicitVr ? nullptr : "SQ", DCM_UndefinedLength) +
                            header(0xfffe, 0xe000, nullptr, DCM_UndefinedLength);
    // Item delimitation then sequence delimitation, zero length; repeated levels times, they close
    // the innermost level first.
    const QByteArray close = header(0xfffe, 0xe00d, nullptr, 0) + header(0xfffe, 0xe0dd, nullptr, 0);
    QByteArray data = readAll(body) + open.repeated(levels) + close.repeated(levels);
    if (xfer == EXS_DeflatedLittleEndianExplicit)
        data = qCompress(data).mid(4 + 2).chopped(4); // without Qt's size and zlib's header and checksum

    QFile file(path);
    // Only the meta part of head is kept, so the body and its nesting follow the meta group
    // directly; a failed open or write returns the file's error text instead of "Normal".
    if (!file.open(QIODevice::WriteOnly) || file.write(headBytes.left(metaEnd) + data) < 0)
        return file.errorString();
    return QStringLiteral("Normal");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so its checksum equals that of an empty
    // file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1);
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included, and directories themselves give no entries.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keys are relative to folder, e.g. "sub/a.dcm", and QMap keeps them sorted, so two trees
        // compare with ==.
        files.insert(QDir(folder).relativeFilePath(file), checksum(file));
    }
    return files;
}

QString dcmdump(const QString &path, const QStringList &extraArguments)
{
    QProcess process;
    // "+U8" has dcmdump convert text to UTF-8, which the fromUtf8 below reads.
    process.start(QStringLiteral("dcmdump"), QStringList(extraArguments) << QStringLiteral("+U8") << path);
    // A run past 60 seconds, a crash or a non-zero exit code all give a null string.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace fixtures
