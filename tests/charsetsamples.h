/*
 * Supplies the rows of a Qt Test data-driven test of character-set decoding. Each row pairs a
 * sample file, found by samplePath in pydicom's installed data folder, with a DCMTK element path,
 * the Specific Character Set in force at that element and the text pydicom decodes from its bytes.
 * Several rows share a file, so one sample can check a top-level element, a multi-valued one, an
 * LT value or an element inside a sequence item. addSampleRows declares its four columns itself,
 * so it belongs in the test's _data function, called once.
 */
#ifndef KESTRIN_TESTS_CHARSETSAMPLES_H
#define KESTRIN_TESTS_CHARSETSAMPLES_H

// Qt
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtTest>

// The character-set samples of python3-pydicom and the texts pydicom decodes from them, for the tests of
// the decoding itself and of the tree that shows it.
namespace charsetsamples {

// A fixed system path: samplePath finds nothing outside it, so on a system that keeps pydicom's
// data elsewhere every sample path comes back empty.
const char Folder[] = "/usr/lib/python3/dist-packages/pydicom/data/charset_files";

// The sample file of that name (without ".dcm"); empty when python3-pydicom is not installed.
inline QString samplePath(const QString &name)
{
    // ".dcm" is appended here, which is why the rows name each sample without an extension.
    const QString path = QDir(Folder).filePath(name + ".dcm");
    return QFileInfo::exists(path) ? path : QString();
}

// Adds the columns file (sample name), path (a DCMTK path to the element, such as
// "(0032,1064)[0].(0010,0010)"), terms (the Specific Character Set that applies there) and expected (the
// decoded values, several joined by "\"), and one row per sample element.
inline void addSampleRows()
{
    // Every newRow below streams its four values in this column order: file, path, terms,
    // expected.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("expected");

    // The expected texts are pydicom's decoding of the same bytes (pydicom.charset.decode_bytes); several
    // values are joined by "\".
    QTest::newRow("Arabic PN") << "chrArab"
                               << "(0010,0010)"
                               << "ISO_IR 127"
                               << QStringLiteral(
                                      "\u0642\u0628\u0627\u0646\u064a^\u0644\u0646\u0632\u0627\u0631");
    QTest::newRow("French PN") << "chrFren"
                               << "(0010,0010)"
                               << "ISO_IR 100" << QStringLiteral("Buc^J\u00e9r\u00f4me");
    // (0010,1001) holds two values in this sample; the expected text joins them with one
    // backslash, written "\\" in the C++ literal.
    QTest::newRow("French two PN values")
        << "chrFrenMulti"
        << "(0010,1001)"
        << "ISO_IR 100" << QStringLiteral("Buc^J\u00e9r\u00f4me\\Buc^J\u00e9r\u00f4me");
    QTest::newRow("German PN") << "chrGerm"
                               << "(0010,0010)"
                               << "ISO_IR 100" << QStringLiteral("\u00c4neas^R\u00fcdiger");
    QTest::newRow("Greek PN") << "chrGreek"
                              << "(0010,0010)"
                              << "ISO_IR 126"
                              << QStringLiteral("\u0394\u03b9\u03bf\u03bd\u03c5\u03c3\u03b9\u03bf\u03c2");
    // A terms string that starts with "\\" has an empty first value, so the default repertoire
    // applies until an ISO 2022 escape switches to IR 87. The three "="-separated groups of this
    // PN are its alphabetic, ideographic and phonetic forms.
    QTest::newRow("Japanese H31 PN")
        << "chrH31"
        << "(0010,0010)"
        << "\\ISO 2022 IR 87"
        << QStringLiteral("Yamada^Tarou=\u5c71\u7530^\u592a\u90ce=\u3084\u307e\u3060^\u305f\u308d\u3046");
    // Here the first value is IR 13 rather than empty, so the first component group is read with
    // it instead of the default repertoire.
    QTest::newRow("Japanese H32 PN with katakana")
        << "chrH32"
        << "(0010,0010)"
        << "ISO 2022 IR 13\\ISO 2022 IR 87"
        << QStringLiteral("\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce="
                          "\u3084\u307e\u3060^\u305f\u308d\u3046");
    QTest::newRow("Hebrew PN") << "chrHbrw"
                               << "(0010,0010)"
                               << "ISO_IR 138"
                               << QStringLiteral("\u05e9\u05e8\u05d5\u05df^\u05d3\u05d1\u05d5\u05e8\u05d4");
    QTest::newRow("Korean I2 PN") << "chrI2"
                                  << "(0010,0010)"
                                  << "\\ISO 2022 IR 149"
                                  << QStringLiteral("Hong^Gildong=\u6d2a^\u5409\u6d1e=\ud64d^\uae38\ub3d9");
    // chrJapMulti feeds three rows with the same terms: a single PN, a two-valued (0010,1001) and
    // the LT (0010,21b0).
    QTest::newRow("Japanese PN") << "chrJapMulti"
                                 << "(0010,0010)"
                                 << "\\ISO 2022 IR 87"
                                 << QStringLiteral("\u3084\u307e\u3060^\u305f\u308d\u3046");
    QTest::newRow("Japanese two PN values")
        << "chrJapMulti"
        << "(0010,1001)"
        << "\\ISO 2022 IR 87"
        << QStringLiteral("\u3084\u307e\u3060^\u305f\u308d\u3046\\\u3084\u307e\u3060^\u305f\u308d\u3046");
    QTest::newRow("Japanese LT") << "chrJapMulti"
                                 << "(0010,21b0)"
                                 << "\\ISO 2022 IR 87" << QStringLiteral("\u305f\u308d\u3046");
    // The same set as the rows with an empty first value, but with IR 6 named; the expected text
    // is the same as in the "Japanese PN" row, so both spellings must decode alike.
    QTest::newRow("Japanese PN, IR 6 named")
        << "chrJapMultiExplicitIR6"
        << "(0010,0010)"
        << "ISO 2022 IR 6\\ISO 2022 IR 87" << QStringLiteral("\u3084\u307e\u3060^\u305f\u308d\u3046");
    // Two different elements of chrKoreanMulti, a PN and an LT, are expected to give the same
    // text.
    QTest::newRow("Korean PN") << "chrKoreanMulti"
                               << "(0008,1070)"
                               << "\\ISO 2022 IR 149" << QStringLiteral("\uae40\ud76c\uc911");
    QTest::newRow("Korean LT") << "chrKoreanMulti"
                               << "(0010,21b0)"
                               << "\\ISO 2022 IR 149" << QStringLiteral("\uae40\ud76c\uc911");
    QTest::newRow("Russian PN") << "chrRuss"
                                << "(0010,0010)"
                                << "ISO_IR 144" << QStringLiteral("\u041b\u044e\u043ace\u043c\u0431yp\u0433");
    // The top-level element of chrSQEncoding is decoded with the dataset's ISO_IR 192, while the
    // item in the next row declares a set of its own.
    QTest::newRow("UTF-8 dataset around a Japanese item") << "chrSQEncoding"
                                                          << "(0032,1032)"
                                                          << "ISO_IR 192" << QStringLiteral("Doctor^Who^^MD");
    QTest::newRow("item declaring its own set")
        << "chrSQEncoding"
        << "(0032,1064)[0].(0010,0010)"
        << "ISO 2022 IR 13\\ISO 2022 IR 87"
        << QStringLiteral("\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce="
                          "\u3084\u307e\u3060^\u305f\u308d\u3046");
    // The item in chrSQEncoding1 declares no set, so terms holds the dataset's and the expected
    // text matches the previous row's.
    QTest::newRow("item inheriting the dataset's set")
        << "chrSQEncoding1"
        << "(0032,1064)[0].(0010,0010)"
        << "ISO 2022 IR 13\\ISO 2022 IR 87"
        << QStringLiteral("\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce="
                          "\u3084\u307e\u3060^\u305f\u308d\u3046");
    // The expected text keeps the trailing "=", an empty third component group, so a decoding that
    // drops it would not match.
    QTest::newRow("UTF-8 PN") << "chrX1"
                              << "(0010,0010)"
                              << "ISO_IR 192" << QStringLiteral("Wang^XiaoDong=\u738b^\u5c0f\u6771=");
    QTest::newRow("GB18030 PN") << "chrX2"
                                << "(0010,0010)"
                                << "GB18030" << QStringLiteral("Wang^XiaoDong=\u738b^\u5c0f\u4e1c=");
}

} // namespace charsetsamples

#endif // KESTRIN_TESTS_CHARSETSAMPLES_H
