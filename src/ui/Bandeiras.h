#pragma once
#include <QPixmap>
#include <QString>

// Card-brand pictures (60 x 40) by brand name in upper case; a neutral card for others. Drawn once
// per brand and kept for the run.
QPixmap ImagemBandeira(const QString &nome);
