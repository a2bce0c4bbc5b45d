// Times kestrin-batch --deidentify as a whole process against kestrin-batch --set of three rows on the same
// files (goal: at most 1.3x the time), and gdcmanon of libgdcm-tools (the basic profile, its original values
// encrypted into the copy under a certificate made for the run) for comparison. Every contender runs in each
// round, in turns, into a new folder, after the outputs of the last one are removed and every dirty page
// flushed.
//
// Usage: bench_deid [count] [rounds] (default 1000 small files of 64 x 64 x 16 bits, each its own instance of
// one of ten patients, 3 rounds, medians printed). kestrin-batch is looked for beside this program's folder
// (the build's app folder) or on the PATH.

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "bench/benchresult.h"
#include "bench/childprocess.h"
#include "tests/dicomfixtures.h"

namespace {

struct Contender
{
    const char *label;
    QStringList arguments; // "{out}" stands for the contender's output folder
    QVector<double> wall;
    QVector<double> cpu;
};

// count files of ten patients, with the identifying values a study carries. Each file is its own study and
// series (the most folders a de-identification makes), or with typical each patient has one study of four
// series.
bool writeFiles(const QString &folder, int count, bool typical)
{
    if (!QDir().mkpath(folder))
        return false;
    QVector<QByteArray> studies;
    QVector<QByteArray> series;
    char uid[100];
    for (int patient = 0; patient < 10; ++patient) {
        studies << dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT);
        for (int each = 0; each < 4; ++each)
            series << dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
    }
    for (int index = 0; index < count; ++index) {
        auto dataset = fixtures::basicDataset();
        if (typical) {
            dataset->putAndInsertString(DCM_StudyInstanceUID, studies.at(index % 10));
            dataset->putAndInsertString(DCM_SeriesInstanceUID, series.at(index % 10 * 4 + index / 10 % 4));
        }
        fixtures::addMonochromeImage(*dataset, 64, 64, 16);
        const QByteArray patient = QByteArray::number(index % 10);
        dataset->putAndInsertString(DCM_PatientName, "Benchmark^Patient^" + patient);
        dataset->putAndInsertString(DCM_PatientID, "BENCH-" + patient);
        dataset->putAndInsertString(DCM_PatientBirthDate, "19700101");
        dataset->putAndInsertString(DCM_StudyDate, "20200301");
        dataset->putAndInsertString(DCM_AccessionNumber, "ACC-" + patient);
        dataset->putAndInsertString(DCM_InstitutionName, "Bench Hospital");
        dataset->putAndInsertString(DCM_ReferringPhysicianName, "Referrer^Doctor");
        const QString path = QDir(folder).filePath(QString("%1.dcm").arg(index, 4, 10, QChar('0')));
        if (fixtures::writeFile(path, *dataset) != "Normal")
            return false;
    }
    return true;
}

QString batchProgram()
{
    for (const char *relative : {"../app/kestrin-batch", "../kestrin-batch"}) {
        const QString besideBuild = QDir(QCoreApplication::applicationDirPath()).filePath(relative);
        if (QFileInfo(besideBuild).isExecutable())
            return QFileInfo(besideBuild).canonicalFilePath();
    }
    return QStandardPaths::findExecutable("kestrin-batch");
}

// Runs contender into out, a folder that did not exist before: on ext4 a folder whose files were just
// deleted makes each new file or folder cost a scan of the freed inodes, and a de-identification makes three
// for each copy.
bool runContender(Contender &contender, const QString &out)
{
    QDir().mkpath(out);
    sync();
    QStringList arguments;
    for (const QString &argument : contender.arguments)
        arguments << QString(argument).replace("{out}", out);
    const ProcessRun run = runProcess(arguments);
    if (run.exitCode != 0) {
        fprintf(stderr, "%s failed (exit %d)\n", contender.label, run.exitCode);
        return false;
    }
    contender.wall << run.wallSeconds;
    contender.cpu << run.cpuSeconds;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 3;
    const QString program = batchProgram();
    if (count <= 0 || rounds <= 0 || program.isEmpty()) {
        fprintf(stderr, "usage: bench_deid [count] [rounds] (kestrin-batch built)\n");
        return 2;
    }
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        printf("load average at start: %s", load.readLine().constData());

    QTemporaryDir root(QDir::current().filePath("bench_deid-XXXXXX"));
    const QString sources = root.filePath("src");
    const QString typicalSources = root.filePath("typical");
    if (!writeFiles(sources, count, false) || !writeFiles(typicalSources, count, true)) {
        fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    const QString key = root.filePath("run.key");
    const auto deidentify = [&](const QString &folder) {
        return QStringList{program, "--jobs", "2",     "--deidentify", "--uid-key",
                           key,     "--out",  "{out}", folder};
    };
    const auto setThree = [&](const QString &folder) {
        return QStringList{program,
                           "--jobs",
                           "2",
                           "--set",
                           "(0010,0010)=Subject^One",
                           "--set",
                           "(0010,0020)=SUBJ-001",
                           "--set",
                           "(0008,0050)=",
                           "--out",
                           "{out}",
                           folder};
    };
    QVector<Contender> contenders{
        {"kestrin-batch --deidentify", deidentify(sources)},
        {"kestrin-batch --set (3 rows)", setThree(sources)},
        {"--deidentify, 10 studies", deidentify(typicalSources)},
        {"--set (3 rows), 10 studies", setThree(typicalSources)},
    };
    // gdcmanon's basic profile encrypts the original values into the copy; it needs a certificate.
    const QString certificate = root.filePath("cert.pem");
    const bool withGdcm = !QStandardPaths::findExecutable("gdcmanon").isEmpty() &&
                          runProcess({"sh", "-c",
                                      QString("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=bench "
                                              "-keyout '%1' -out '%2' 2>/dev/null")
                                          .arg(root.filePath("key.pem"), certificate)})
                                  .exitCode == 0;
    if (withGdcm)
        contenders.append({"gdcmanon -e (one process)",
                           {"gdcmanon", "-e", "-c", certificate, "-r", "--continue", "-i", sources, "-o", "{out}"}});

    for (int round = 0; round < rounds; ++round) {
        // Turns: each round starts with another contender.
        for (int turn = 0; turn < contenders.size(); ++turn) {
            const int index = (round + turn) % contenders.size();
            const QString out = root.filePath(QString("out-%1-%2").arg(round).arg(index));
            if (!runContender(contenders[index], out))
                return 1;
            QDir(out).removeRecursively();
        }
    }

    printf("%d files of 64 x 64 x 16 bits, each its own study, or in 10 studies of 4 series; %d rounds, "
           "medians\n",
           count, rounds);
    for (const Contender &contender : contenders)
        printf("  %-32s %.2f s, %.0f files/s, %.2f s CPU\n", contender.label, median(contender.wall),
               count / median(contender.wall), median(contender.cpu));
    const Contender &deid = contenders.at(0);
    const Contender &set = contenders.at(1);
    const double ratio = median(deid.wall) / median(set.wall);
    printResult("kestrin-batch --deidentify, 1000 small files, each its own study",
                wallAndCpu(median(deid.wall), median(deid.cpu)),
                "kestrin-batch --set of 3 rows: " + wallAndCpu(median(set.wall), median(set.cpu)), ratio,
                "time at most 1.3x");
    const Contender &typicalDeid = contenders.at(2);
    const Contender &typicalSet = contenders.at(3);
    printResult("kestrin-batch --deidentify, 1000 small files in 10 studies",
                wallAndCpu(median(typicalDeid.wall), median(typicalDeid.cpu)),
                "kestrin-batch --set of 3 rows: " +
                    wallAndCpu(median(typicalSet.wall), median(typicalSet.cpu)),
                median(typicalDeid.wall) / median(typicalSet.wall), "time at most 1.3x");
    if (withGdcm) {
        const Contender &gdcm = contenders.at(4);
        printResult("kestrin-batch --deidentify vs gdcmanon", wallAndCpu(median(deid.wall), median(deid.cpu)),
                    "gdcmanon -e: " + wallAndCpu(median(gdcm.wall), median(gdcm.cpu)),
                    median(deid.wall) / median(gdcm.wall), "none (comparison)");
    }
    return 0;
}
