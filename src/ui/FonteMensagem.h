#pragma once
#include <QColor>
#include <QFont>

// The look of a timed message's text: its font and colour (an invalid colour keeps the window's).
struct TFonteMensagem {
    QFont fonte;
    QColor cor;
};
