#pragma once
#include "support/QtPrinters.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace TestEnv {
QString sourceDir();   // the source tree (db/, tools/)
QString binaryDir();   // the build tree (stand-in programs)
QString schemaDir();   // the repository's schemas/; a missing folder fails the test that asks
// When MAVOPDV_TEST_OUT is set, keeps a document a test produced under $MAVOPDV_TEST_OUT/<folder>/<name>.
void keepDocument(const QString &folder, const QString &name, const QByteArray &content);
QString programFolder();   // the tests/ folder of this test program: test_<folder>
// "<suite>.<test>" of the running test, usable as a file name.
QString currentTestName();
}

// A fresh data folder and temporary folder for one test; restored on destruction.
class TTestHome {
public:
    TTestHome();
    ~TTestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString tempPath() const { return m_dir.path() + QStringLiteral("/tmp"); }

private:
    QTemporaryDir m_dir;
};
