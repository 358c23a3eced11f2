#pragma once
#include <QString>

// The program folder: where the Parts say "beside the executable" we mean this data folder
// ($MAVOPDV_HOME, else ~/.local/share/MavoPDV): .cfg files, Log, Imagens, Dados, empresa.ini.
namespace AppPaths {
QString dataDir();                       // created on first use
QString tempDir();                       // the temporary folder
QString file(const QString &relative);   // dataDir()/relative
QString subdir(const QString &name);     // dataDir()/name, created
// Tests point both folders at a fresh place; an empty text goes back to the default.
void setDataDir(const QString &dir);
void setTempDir(const QString &dir);
}
