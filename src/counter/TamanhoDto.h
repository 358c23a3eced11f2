#pragma once
#include <QString>

// A size of a product sold by size (a pizza): slices and flavours. ID -1 while new.
struct TTamanhoDto {
    int ID = -1;
    QString Nome;
    int QtdeFatias = 0;
    int QtdeSabores = 0;
};
