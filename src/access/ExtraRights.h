#pragma once
#include <QList>
#include <QString>

// Rights on window components besides the menu entries: (group, window, component, caption).
// Only this program's own windows are listed; rows of other windows stay untouched.
struct TDireitoExtra {
    QString grupo;
    QString nomeForm;
    QString componente;
    QString legenda;
};

namespace ExtraRights {
const QList<TDireitoExtra> &all();
QList<TDireitoExtra> ofForm(const QString &nomeForm);
}
