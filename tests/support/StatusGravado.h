#pragma once
#include "core/Mensagens.h"

#include <QStringList>

// Records what the status window was asked to show ("title | status") and whether it is shown
// at the moment; progress windows are ignored.
class TStatusGravado : public IProgressDisplay {
public:
    QStringList textos;
    bool aberto = false;
    void showStatus(const QString &title, const QString &status) override
    {
        textos << title + QStringLiteral(" | ") + status;
        aberto = true;
    }
    void closeStatus() override { aberto = false; }
    void showProgress(const QString &, const QString &, const QString &, int) override {}
    bool advanceProgress() override { return false; }
    void closeProgress() override {}
};
