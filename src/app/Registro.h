#pragma once
// Registers the concrete windows, devices and services of every folder with the program's
// registries and factories (window manager, printers, SAT, card payments, cash control).
void RegistrarServicos();
